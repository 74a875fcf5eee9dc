// The generated routines of bank 08 from $D54A to $D86B on the reconstructed
// image: the entry run $D54A, the counter updates $D575 and $D7EF, the
// record table builders $D5A6, $D60C, $D65C and $D6B0, and the block fill
// $D862 with its row loop $D86B, run natively.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bank08_util.h"
#include "harness.h"
#include "range_checks.h"

// Entry, prefix, variant, slot.
#define KVL_RANGE_ROWS(X)                                                                         \
  X(D54A, fn, M0X0, 0) X(D575, fn, M1X0, 2) X(D60C, bank, M0X0, 0) X(D65C, fn, M0X0, 0)            \
  X(D6B0, fn, M0X0, 0) X(D7EF, fn, M1X0, 2) X(D862, fn, M0X0, 0) X(D86B, fn, M0X0, 0)

// Only the prefix, address and variant go into a declaration. The slot is unused here and matters
// in the second expansion, KVL_ROW.
#define KVL_DECLARE(a, p, v, s) KVL_DECLARE_ENTRY(p, 08, a, v)
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE
uint32_t fn_08_D5A6_M1X0(CpuState *cpu);
// $D5A6 is run with both accumulator widths, so its two bodies are declared by hand, and the row
// check over KVL_RANGE_ROWS does not cover it.
uint32_t fn_08_D5A6_M0X0(CpuState *cpu);

namespace gamecode::range_08D54A {
namespace {

using namespace bank08;

// Direct-page base of most runs here: with D at this value, D+$7A is work RAM $067A.
constexpr uint16_t k600 = 0x0600;

class Range08D54A : public ShutdownAfterEach {};

// Common entry state. The default is an 8-bit accumulator; tests that run an M0X0 body must pass
// 0, so that the state agrees with the body they call.
GuestState Sub(uint8_t m = 1) {
  GuestState st = PlainState();
  st.d = k600;
  st.db = 0x08;
  st.m = m;
  return st;
}

TEST_F(Range08D54A, EveryEntryHasItsRowAndAlias) {
  // Each row gives the full address, the slot, the body with its variant suffix and the alias
  // without it. Rows with M0X0 use slot 0, those with M1X0 slot 2.
  ExpectRowsAndAliases({
#define KVL_ROW(a, p, v, s) {0x08##a, s, p##_08_##a##_##v, p##_08_##a},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  });
}

// ---------------------------------------------------------------------------
// The counter updates.

TEST_F(Range08D54A, CounterUpdateOfD575) {
  // The sum is the addend word plus the low byte, and its high byte is what moves from $0714 to
  // $0716. For example $0380 + $90 = $0410, so 4 moves: $10 becomes $0C and $20 becomes $24. Both
  // counters are bytes that wrap: taking 5 from $02 leaves $FD, and $FE plus 5 gives $03.
  struct Case {
    const char *what;
    uint16_t addend;
    uint8_t low, at0714, at0716;
    uint16_t sum;
    uint8_t after0714, after0716;
  } cases[] = {
      {"below $100 moves nothing", 0x0030, 0x40, 0x12, 0x34, 0x0070, 0x12, 0x34},
      {"a wrap to $0000", 0xFFFF, 0x01, 0x12, 0x34, 0x0000, 0x12, 0x34},
      {"three moved", 0x0380, 0x90, 0x10, 0x20, 0x0410, 0x0C, 0x24},
      {"more than $0714 wraps", 0x0500, 0x00, 0x02, 0xFE, 0x0500, 0xFD, 0x03},
  };
  // The addition clears the carry first: entered with it set, the same.
  for (uint8_t carry : {0, 1})
  for (const Case &c : cases) {
    GuestState st = Sub();
    // D differs from $0600 here while the operands stay at $067C-$067F, so the later check of D
    // shows that the caller's value comes back.
    st.d = 0x0C00;
    st.c = carry;
    PutWord(st.ram, 0x067C, c.addend);
    st.ram[0x067E] = c.low;
    // Junk above the low byte. It must not enter the addition: $0030 + $40 has to give $0070, not
    // $9970.
    st.ram[0x067F] = 0x99;
    st.ram[0x0714] = c.at0714;
    // The bytes above both counters start nonzero so that their clearing to $00 can be seen.
    st.ram[0x0715] = 0x55;
    st.ram[0x0716] = c.at0716;
    st.ram[0x0717] = 0x55;
    st.ram[0x070F] = 0x40;
    RunResult r = RunNative(0x08D575, fn_08_D575_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.d, 0x0C00) << c.what;
    EXPECT_EQ(Word(r.ram, 0x067E), c.sum) << c.what;
    EXPECT_EQ(r.ram[0x0714], c.after0714) << c.what;
    EXPECT_EQ(r.ram[0x0715], 0x00) << c.what;
    EXPECT_EQ(r.ram[0x0716], c.after0716) << c.what;
    EXPECT_EQ(r.ram[0x0717], 0x00) << c.what;
    EXPECT_EQ(r.ram[0x070F], 0x42) << c.what;
    // A keeps the sum's high byte above a low byte of $02, so a sum of $0410 leaves $0402.
    EXPECT_EQ(r.a, (uint16_t)((c.sum & 0xFF00) | 0x02)) << c.what;
  }
}

TEST_F(Range08D54A, FlagCountOfD7EF) {
  struct Case {
    // Only the bytes at even indices are flags. Any nonzero value counts, with or without bit 7,
    // and the odd bytes are filled in the first case to show that they add nothing.
    uint8_t bytes[11];  // $0095-$009F
    uint8_t count;
  } cases[] = {
      {{0, 0x11, 0, 0x22, 0, 0x33, 0, 0x44, 0, 0x55, 0}, 0},
      {{0x80, 0x11, 0x01, 0x22, 0xFF, 0x33, 0x7F, 0x44, 0x81, 0x55, 0x02}, 6},
      {{0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x90}, 2},
  };
  // The bytes past $009F (up to $01A0) are neither counted nor changed.
  for (const Case &c : cases) {
    GuestState st = Sub();
    for (int i = 0; i < 11; ++i) st.ram[0x0095 + i] = c.bytes[i];
    for (int at = 0x00A0; at <= 0x01A0; ++at) st.ram[at] = 0xC3;
    RunResult r = RunNative(0x08D7EF, fn_08_D7EF_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.d, k600);
    EXPECT_EQ(r.a, c.count);
    EXPECT_EQ(r.y, c.count);
    EXPECT_EQ(r.z, c.count == 0);
    // Two below index 0, where a countdown in steps of two ends after the first flag.
    EXPECT_EQ(r.x, 0xFFFE);
    for (int i = 0; i < 11; ++i)
      EXPECT_EQ(r.ram[0x0095 + i], i % 2 ? c.bytes[i] : (uint8_t)(c.bytes[i] & 0x7F)) << i;
    for (int at = 0x00A0; at <= 0x01A0; ++at) ASSERT_EQ(r.ram[at], 0xC3) << std::hex << at;
  }
}

// ---------------------------------------------------------------------------
// The record table builders, against a model of the rules they follow.

struct Rec {
  // In RAM a record takes four bytes, the first word at offset 0 and the second at offset 2.
  uint16_t first, second;
};
// One group of six records from first: first words $1000 apart, second
// words 2 apart and $10 more after every eighth record (*eighth counts down
// to it across groups).
void AddGroup(std::vector<Rec> *out, uint16_t first, uint16_t *second, int *eighth) {
  // The first word is a copy, so the caller's base is unchanged, while the second word and the
  // countdown carry on into the next group.
  for (int k = 0; k < 6; ++k) {
    out->push_back({first, *second});
    first = (uint16_t)(first + 0x1000);
    *second = (uint16_t)(*second + 2);
    // Both assignments belong to the if, joined by the comma. Starting from $3800, the eighth
    // record holds $380E and the ninth $3820.
    if (--*eighth == 0) *second = (uint16_t)(*second + 0x10), *eighth = 8;
  }
}
// $D60C from base a, second word y.
std::vector<Rec> ModelD60C(uint16_t a, uint16_t y, uint16_t *base_out) {
  std::vector<Rec> out;
  uint16_t base = a, second = y;
  // Three passes of twelve records make 36. A pass moves the second word by 12 * 2 + $10 + $218 =
  // $240, so from $3800 the passes start at $3800, $3A40 and $3C80.
  for (int pass = 0; pass < 3; ++pass) {
    // Restarted for each pass, so a pass has one extra step of $10, after its eighth record.
    int eighth = 8;
    for (int group = 0; group < 2; ++group) {
      AddGroup(&out, base, &second, &eighth);
      base = (uint16_t)(base + 0x10);
    }
    second = (uint16_t)(second + 0x218);
  }
  *base_out = base;
  return out;
}
// $D65C from base [$7A], second word y.
std::vector<Rec> ModelD65C(uint16_t base, uint16_t y) {
  std::vector<Rec> out;
  uint16_t second = y;
  // Set once for all 24 records, so the extra $10 comes three times, the last just before the
  // closing twelve. From $3800 those begin at $3860.
  int eighth = 8;
  for (int group = 0; group < 4; ++group) {
    AddGroup(&out, base, &second, &eighth);
    base = (uint16_t)(base + 0x10);
  }
  // The closing records advance the base itself, by $0800, and the second word by 1 instead of 2.
  for (int k = 0; k < 12; ++k) {
    out.push_back({base, second});
    base = (uint16_t)(base + 0x0800);
    second = (uint16_t)(second + 1);
  }
  return out;
}

// The offset from is in bytes past $0110, so $90 skips 36 records.
void ExpectRecords(const RunResult &r, uint16_t from, const std::vector<Rec> &want, const char *what) {
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(Word(r.ram, from + 0x0110 + 4 * i), want[i].first) << what << " " << i;
    EXPECT_EQ(Word(r.ram, from + 0x0112 + 4 * i), want[i].second) << what << " " << i;
  }
}

TEST_F(Range08D54A, RecordTablesOfBothLayouts) {
  struct Case {
    const char *what;
    uint8_t layout;  // DB:$0C80
    RecompFn fn;
    uint8_t m;
  } cases[] = {{"$00: the long layout", 0x00, fn_08_D5A6_M1X0, 1},
               {"$02: the long layout", 0x02, fn_08_D5A6_M0X0, 0},
               {"$01: the short layout", 0x01, fn_08_D5A6_M1X0, 1},
               {"$81: the short layout", 0x81, fn_08_D5A6_M0X0, 0}};
  for (const Case &c : cases) {
    GuestState st = Sub(c.m);
    st.ram[0x0C80] = c.layout;
    // The short layout starts its records from this word. In the long layout it must not show, as
    // the base there comes from $412C.
    PutWord(st.ram, k600 + 0x7A, 0x2468);
    // A filler that differs from the written words, so the sixth word still reading $7777 proves
    // that the short layout stops at $0309.
    for (int i = 0; i < 0x14; ++i) st.ram[0x0300 + i] = 0x77;
    RunResult r = RunNative(0x08D5A6, c.fn, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.m, 0) << c.what;
    // Bit 7 of the layout byte does not take part in the choice: $81 selects the same layout as
    // $01.
    bool shortl = (c.layout & 0x7F) == 1;
    if (shortl) {
      const uint16_t words[] = {0xAA00, 0xAAAA, 0xAAAA, 0x00AA, 0x0000, 0x7777};
      for (int i = 0; i < 6; ++i) EXPECT_EQ(Word(r.ram, 0x0300 + 2 * i), words[i]) << c.what << " " << i;
      ExpectRecords(r, 0, ModelD65C(0x2468, 0x3800), c.what);
      EXPECT_EQ(r.x, 0x0090) << c.what;
    } else {
      EXPECT_EQ(Word(r.ram, 0x0300), 0xAA00) << c.what;
      for (int i = 1; i < 8; ++i) EXPECT_EQ(Word(r.ram, 0x0300 + 2 * i), 0xAAAA) << c.what << " " << i;
      EXPECT_EQ(Word(r.ram, 0x0310), 0x0000);
      EXPECT_EQ(Word(r.ram, 0x0312), 0x0000);
      uint16_t base = 0;
      std::vector<Rec> first = ModelD60C(0x412C, 0x3800, &base);
      EXPECT_EQ(base, 0x418C);
      ExpectRecords(r, 0, first, c.what);
      // The second table follows the first 36 records and goes on from the base they end with,
      // $412C + 6 * $10 = $418C.
      ExpectRecords(r, 0x90, ModelD65C(base, 0x3F00), c.what);
      // X is the byte offset past the last record: 72 records of four bytes.
      EXPECT_EQ(r.x, 0x0120) << c.what;
    }
    EXPECT_EQ(r.y, 0x0000) << c.what;
  }
}

TEST_F(Range08D54A, RecordTableRoutinesOnTheirOwn) {
  {
    GuestState st = Sub(0);
    st.a = 0x412C;
    st.y = 0x3800;
    RunResult r = RunNative(0x08D60C, bank_08_D60C_M0X0, st);
    uint16_t base = 0;
    ExpectRecords(r, 0, ModelD60C(0x412C, 0x3800, &base), "D60C");
    EXPECT_EQ(r.x, 0x0090);
    // Equal to what the model's eighth-record countdown has left: a pass of twelve uses up one
    // eight and four of the next.
    EXPECT_EQ(r.y, 0x0004);
    EXPECT_EQ(r.a, base);
    EXPECT_EQ(Word(r.ram, k600 + 0x72), 0x0000);
    EXPECT_EQ(Word(r.ram, k600 + 0x74), 0x0000);
    EXPECT_EQ(Word(r.ram, k600 + 0x76), 0x0006);
  }
  struct Case {
    // The second case wraps both words: $F000 + $1000 gives $0000, and $FFFF + 2 gives $0001.
    uint16_t a, x, second;
    uint16_t next_first;
    uint8_t carry;
  } cases[] = {{0x1234, 0x0010, 0x3800, 0x2234, 0}, {0xF000, 0x0000, 0xFFFF, 0x0000, 1}};
  for (const Case &c : cases) {
    GuestState st = Sub(0);
    st.a = c.a;
    st.x = c.x;
    PutWord(st.ram, k600 + 0x78, c.second);
    RunResult r = RunNative(0x08D6B0, fn_08_D6B0_M0X0, st);
    EXPECT_EQ(Word(r.ram, 0x0110 + c.x), c.a);
    EXPECT_EQ(Word(r.ram, 0x0112 + c.x), c.second);
    EXPECT_EQ(Word(r.ram, k600 + 0x78), (uint16_t)(c.second + 2));
    EXPECT_EQ(Word(r.ram, k600 + 0x7C), c.next_first);
    EXPECT_EQ(r.a, c.next_first);
    EXPECT_EQ(r.x, c.x + 4);
    EXPECT_EQ(r.m, 0);
  }
}

// ---------------------------------------------------------------------------
// The entry run and the block fill.

TEST_F(Range08D54A, EntryRun) {
  struct Case {
    uint16_t n, at;
    uint8_t high;
  } cases[] = {{2, 0x6000, 0x24}, {5, 0x7000, 0x31}};
  for (const Case &c : cases) {
    GuestState st = Sub(0);
    PutWord(st.ram, k600 + 0x74, c.n);
    PutWord(st.ram, k600 + 0x76, c.at);
    // The low byte is replaced by $3A, whatever it held; only the high byte at D+$79 goes into the
    // entries.
    st.ram[k600 + 0x78] = 0x99;
    st.ram[k600 + 0x79] = c.high;
    RunResult r = RunNative(0x08D54A, fn_08_D54A_M0X0, st);
    EXPECT_EQ(r.result, 0u);
    // A count of n gives n + 1 words. With n = 2 and high byte $24 they are $A43A, $A43B and
    // $E43A, and the word after them stays zero.
    uint16_t e = (uint16_t)(c.high << 8 | 0x3A);
    EXPECT_EQ(Word(r.ram, c.at), e | 0x8000);
    for (uint16_t i = 1; i < c.n; ++i) EXPECT_EQ(Word(r.ram, c.at + 2 * i), (e | 0x8000) + 1) << i;
    EXPECT_EQ(Word(r.ram, c.at + 2 * c.n), e | 0xC000);
    EXPECT_EQ(Word(r.ram, c.at + 2 * c.n + 2), 0x0000);
    EXPECT_EQ(r.ram[k600 + 0x78], 0x3A);
    EXPECT_EQ(r.ram[k600 + 0x79], c.high);
    EXPECT_EQ(r.x, c.at + 2 * c.n);  // the last entry's store leaves X on it
    EXPECT_EQ(r.y, 0x0000);
    EXPECT_EQ(r.a, e | 0xC000);
    EXPECT_EQ(r.m, 0);
  }
}

TEST_F(Range08D54A, BlockFill) {
  struct Case {
    uint16_t value, at;
  } cases[] = {{0x0C00, 0x6800}, {0x1234, 0xFE40}};  // the last row wraps to $7E:0000
  for (const Case &c : cases) {
    GuestState st = Sub(0);
    st.a = c.value;
    st.x = c.at;
    RunResult r = RunNative(0x08D862, fn_08_D862_M0X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.s, kStackTop);
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col) {
        // The cast wraps the expected address within 64K, as the second case needs: $FE40 + 7 *
        // $40 is $0000.
        uint16_t at = (uint16_t)(c.at + 0x40 * row + 2 * col);
        EXPECT_EQ(Word(r.ram, at), (uint16_t)(c.value + 8 * row + col)) << row << " " << col;
      }
    // A returns the starting value, not the last word written, which is $3F higher.
    EXPECT_EQ(r.a, c.value);
    EXPECT_EQ(r.x, (uint16_t)(c.at + 0x200));
    EXPECT_EQ(r.y, 0x0000);
    // Nothing reaches bank $7F.
    for (uint32_t i = 0x10000; i < 0x10200; ++i) ASSERT_EQ(r.ram[i], 0x00) << std::hex << i;
  }
  // The row loop on its own: two more rows from the state it finds.
  GuestState st = Sub(0);
  // A and X hold the next value and position, D+$72 the value that A ends with, D+$74 the row's
  // address and D+$78 the rows still to do.
  st.a = 0x0C40;
  st.x = 0x6840;
  PutWord(st.ram, k600 + 0x72, 0x0C00);
  PutWord(st.ram, k600 + 0x74, 0x6840);
  PutWord(st.ram, k600 + 0x78, 0x0002);
  RunResult r = RunNative(0x08D86B, fn_08_D86B_M0X0, st);
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 8; ++col)
      EXPECT_EQ(Word(r.ram, 0x6840 + 0x40 * row + 2 * col), 0x0C40 + 8 * row + col) << row << " " << col;
  // With two rows left the loop stops at $6840 + 2 * $40 = $68C0, so the word there stays
  // untouched.
  EXPECT_EQ(Word(r.ram, 0x68C0), 0x0000);
  EXPECT_EQ(r.a, 0x0C00);
  EXPECT_EQ(Word(r.ram, k600 + 0x74), 0x68C0);
}

}  // namespace
}  // namespace gamecode::range_08D54A

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own

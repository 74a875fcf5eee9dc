// The generated routines of bank 08 from $D044 to $D7C0 on the reconstructed
// image, as their first cases run them: the tile-map uploads of the buffer
// builders $D094 and $D105, the builders $D162 and $D17C and the set-up
// $D20C.

#include <gtest/gtest.h>

#include <cstdint>

#include "bank08_util.h"
#include "harness.h"

namespace gamecode::range_08D044 {
namespace {

using namespace bank08;

// VMAIN, mode 1 to VMDATA and the source bank $7E, as every upload here
// begins.
void UploadSetUp(WriteLog *w) {
  w->bank = 0x08;
  w->Byte(0x2115, 0x80);
  w->Word(0x4300, 0x1801);
  w->Byte(0x4304, 0x7E);
}

// $D094 and $D105: $1000 bytes from $7E:6000 to VRAM $5000 unless the byte
// DB:$0046 holds them back.
void OneUpload(const GuestState &st, WriteLog *w) {
  if (st.ram[0x0046] != 0) return;
  UploadSetUp(w);
  VramTransfer(w, 0x5000, 0x6000, 0x1000);
}

// $D162, $D17C and $D20C: $0800 bytes from $7E:5000 to VRAM $5800, then the
// upload of $D094.
void TwoUploads(const GuestState &, WriteLog *w) {
  UploadSetUp(w);
  VramTransfer(w, 0x5800, 0x5000, 0x0800);
  VramTransfer(w, 0x5000, 0x6000, 0x1000);
}

TEST(Range08D044Writes, TileMapUploadsOnTheFirstCase) {
  CheckFirstCaseStores({
      {0x08D094, "M1X0", OneUpload},
      {0x08D105, "M1X0", OneUpload},
      {0x08D162, "M1X0", TwoUploads},
      {0x08D17C, "M0X0", TwoUploads},
      {0x08D20C, "M1X0", TwoUploads},
  });
}

// $D094 draws the text whose offset the word at $A93B holds (read through
// $A939 + 2) at $7E:6086 with the attribute $0C; $D105 the one of the word
// at $A939 itself, at the same place.
TEST(Range08D044, BuilderDrawsTheTextOfItsTableWord) {
  struct Case {
    uint32_t entry;
    uint32_t word;
  } cases[] = {{0x08D094, 0x08A93B}, {0x08D105, 0x08A939}};
  for (const Case &c : cases) {
    const std::vector<GuestState> states = CaseStates(c.entry, "M1X0");
    ASSERT_FALSE(states.empty());
    RunResult r;
    ASSERT_TRUE(RunThroughRow(c.entry, states[0], &r));
    const uint32_t text = 0x080000u | ImageByte(c.word) | ImageByte(c.word + 1) << 8;
    const uint8_t first = ImageByte(text);
    ASSERT_NE(first, 0x00) << std::hex << c.entry;
    EXPECT_EQ(r.ram[0x6086], first) << std::hex << c.entry;
    EXPECT_EQ(r.ram[0x6087], 0x0C) << std::hex << c.entry;
    // $D105's frames ($D405, drawn after the text) cover the lower row.
    if (c.entry == 0x08D094) {
      EXPECT_EQ(r.ram[0x6086 + 0x40], (uint8_t)(first + 0x10));
      EXPECT_EQ(r.ram[0x6087 + 0x40], 0x0C);
    }
  }
  Shutdown();
}

// $D162's two word fills stop at their ends ($0400 words each: $7E:5000-
// $57FF with $12F0, the word at $5800 kept), and every builder's pattern
// fill $D6C9 starts from the tile $0800 at $7E:6800.
TEST(Range08D044, FillsStopAtTheirEndsAndThePatternStartsAtItsTile) {
  struct Case {
    uint32_t entry;
    const char *variant;
  } cases[] = {{0x08D162, "M1X0"}, {0x08D17C, "M0X0"}, {0x08D094, "M1X0"}, {0x08D105, "M1X0"}};
  for (const Case &c : cases) {
    const std::vector<GuestState> states = CaseStates(c.entry, c.variant);
    ASSERT_FALSE(states.empty());
    GuestState st = states[0];
    st.ram[0x5800] = 0x99;
    st.ram[0x5801] = 0x99;
    RunResult r;
    ASSERT_TRUE(RunThroughRow(c.entry, st, &r));
    EXPECT_EQ(Word(r.ram, 0x6800), 0x0800) << std::hex << c.entry;
    EXPECT_EQ(Word(r.ram, 0x5800), 0x9999) << std::hex << c.entry;
    if (c.entry == 0x08D162) { EXPECT_EQ(Word(r.ram, 0x57FE), 0x12F0); }
  }
  Shutdown();
}

// A deadline at the first store to $7E:6800 shows where $D162's first word
// fill stops (request $82 through slot $8023): its $0400 words of $0CFF end
// at $7E:67FF, so the first word stored at $7E:6800 is the block pattern's
// tile $0800.
TEST(Range08D044, FirstFillEndsWhereThePatternBegins) {
  GuestState st = Far();
  st.ram[0x0670] = 0x82;
  ASSERT_EQ(RunWithDeadlineAtStore(0x088023, st, 0x6800), 1u);
  EXPECT_EQ(g_ram[0x67FE] | g_ram[0x67FF] << 8, 0x0CFF);
  EXPECT_EQ(g_ram[0x6800] | g_ram[0x6801] << 8, 0x0800);
  Shutdown();
}

// $D105 hands the base word $415C in D+$7A to the layout $D5A6, whose short
// form ($0C80 = 1) starts its records from it: record 0's first word.
TEST(Range08D044, SecondBuilderHandsItsBaseWordToTheShortLayout) {
  const std::vector<GuestState> states = CaseStates(0x08D105, "M1X0");
  ASSERT_FALSE(states.empty());
  GuestState st = states[0];
  st.ram[0x0C80] = 0x01;
  RunResult r;
  ASSERT_TRUE(RunThroughRow(0x08D105, st, &r));
  EXPECT_EQ(Word(r.ram, 0x0110), 0x415C);
  Shutdown();
}

// $D17C (and $D162 running into it) has $D88D write the string of the word
// table $A95B (by 2 x D+$01) at $7E:6086 and then the string at DB:$A952
// right after it: each byte below $80 is a block of the six bytes at $A978
// + the byte in the cells X, X+2, X+$40, X+$42, X+$80 and X+$82, and X
// moves on by 4 a block (binary mode).
TEST(Range08D044, BuildersWriteTheSecondStringRightAfterTheFirst) {
  const uint32_t cells[6] = {0x00, 0x02, 0x40, 0x42, 0x80, 0x82};
  struct Entry {
    uint32_t entry;
    const char *variant;
  } entries[] = {{0x08D162, "M1X0"}, {0x08D17C, "M0X0"}};
  int blocks = 0;
  for (const Entry &e : entries) {
    for (const GuestState &st : CaseStates(e.entry, e.variant)) {
      // D+$02 set leaves for $D20C, which draws another block; in decimal
      // mode the table sums add as BCD.
      if (st.ram[0x0602] != 0 || st.dec) continue;
      RunResult r;
      ASSERT_TRUE(RunThroughRow(e.entry, st, &r));
      uint32_t x = 0x6086;
      const uint16_t first = ImageWordAt(0x08A95B + (uint8_t)(2 * st.ram[0x0601]));
      for (uint32_t at = 0x080000u | first; ImageByteAt(at) != 0; at++) x += 4;
      for (uint32_t at = 0x08A952; ImageByteAt(at) != 0; at++, x += 4) {
        ASSERT_LT(ImageByteAt(at), 0x80);
        ++blocks;
        for (int k = 0; k < 6; k++)
          EXPECT_EQ(r.ram[x + cells[k]], ImageByteAt(0x08A978 + ImageByteAt(at) + k))
              << std::hex << e.entry << " string byte " << at << " cell " << k;
      }
    }
  }
  EXPECT_GT(blocks, 0);
  Shutdown();
}

// The third text of $D17C (and of $D162 running into it) is the one the
// word table $AC24 names by 2 x D+$00, drawn at the word DB:$ABCF with the
// attribute $28: its first character b ($10-$7F) gives the upper tile word
// $2800 + 2 x ((b AND $F0) - $10) + $60 + (b AND $0F) (binary mode).
TEST(Range08D044, ThirdTextIsTheOneItsTableWordNames) {
  struct Entry {
    uint32_t entry;
    const char *variant;
  } entries[] = {{0x08D162, "M1X0"}, {0x08D17C, "M0X0"}};
  int runs = 0;
  for (const Entry &e : entries) {
    for (const GuestState &st : CaseStates(e.entry, e.variant)) {
      if (st.ram[0x0602] != 0 || st.dec) continue;
      RunResult r;
      ASSERT_TRUE(RunThroughRow(e.entry, st, &r));
      const uint16_t text = ImageWordAt(0x08AC24 + (uint8_t)(2 * st.ram[0x0600]));
      const uint8_t b = ImageByteAt(0x080000u | text);
      ASSERT_GE(b, 0x10);
      ASSERT_LT(b, 0x80);
      const uint16_t at = ImageWordAt(0x08ABCF);
      EXPECT_EQ(Word(r.ram, at), 0x2800 + 2 * ((b & 0xF0) - 0x10) + 0x60 + (b & 0x0F))
          << std::hex << e.entry << " D+$00 " << +st.ram[0x0600];
      ++runs;
    }
  }
  EXPECT_GE(runs, 3);
  Shutdown();
}

// $D20C's block: the low byte of the word D+$02 alone (D+$03 = $81 adds
// nothing), plus $40, OR $1400 is W at X+2 and W + $10 at X+$42; the low
// byte replaced by $40 (bit 7 of W + $10's low byte not kept) at X and that
// plus $10 at X+$40. Position code 2 read at DB:Y in work RAM: X = $61C2
// + 4; its string is empty.
TEST(Range08D044, SetUpBlockKeepsOnlyTheLowByteOfItsWord) {
  const std::vector<GuestState> states = CaseStates(0x08D20C, "M1X0");
  ASSERT_FALSE(states.empty());
  GuestState st = states[0];
  st.a = 0x0000;
  st.y = 0x1E00;
  st.dec = 0;
  PutBytes(st.ram, 0x1E00, {0x02, 0x00, 0x00, 0x00});
  st.ram[0x0602] = 0x45;
  st.ram[0x0603] = 0x81;
  RunResult r;
  ASSERT_TRUE(RunThroughRow(0x08D20C, st, &r));
  EXPECT_EQ(Word(r.ram, 0x61C8), 0x1485);
  EXPECT_EQ(Word(r.ram, 0x6208), 0x1495);
  EXPECT_EQ(Word(r.ram, 0x61C6), 0x1440);
  EXPECT_EQ(Word(r.ram, 0x6206), 0x1450);
  Shutdown();
}

// $D20C (and $D162 and $D17C when D+$02 sends them there) returns with the
// carry of the last first-word sum of $D65C's final loop: with [$7A] = $38A8
// and the second layout ($0C80 = $81), the loop adds $0800 twelve times from
// $38E8 and carries nothing out in binary mode; the stores and the switch to
// 8-bit A after the call keep it, whatever carry the routine was entered with.
TEST(Range08D044, TheSetUpReturnsTheCarryOfTheLastLayoutSum) {
  struct Entry {
    uint32_t entry;
    const char *variant;
  } entries[] = {{0x08D20C, "M1X0"}, {0x08D162, "M1X0"}, {0x08D17C, "M0X0"}};
  int runs = 0;
  for (const Entry &e : entries) {
    for (GuestState st : CaseStates(e.entry, e.variant)) {
      if (st.dec || (e.entry != 0x08D20C && st.ram[0x0602] == 0)) continue;
      for (uint8_t carry : {0, 1}) {
        st.c = carry;
        RunResult r;
        ASSERT_TRUE(RunThroughRow(e.entry, st, &r));
        EXPECT_EQ(r.c, 0u) << std::hex << e.entry << " entered with carry " << (int)carry;
        ++runs;
      }
    }
  }
  EXPECT_GE(runs, 8);
  Shutdown();
}

}  // namespace
}  // namespace gamecode::range_08D044

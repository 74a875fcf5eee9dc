// The generated record table builder $D5A6 of bank 08 on the reconstructed
// image: the words at DB:$0300 and the four-byte records at DB:$0110 in its
// two layouts, against a model of the builders $D60C, $D65C and $D6B0.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bank08_util.h"
#include "harness.h"
#include "range_checks.h"

uint32_t fn_08_D5A6_M0X0(CpuState *cpu);
uint32_t fn_08_D5A6_M1X0(CpuState *cpu);

namespace gamecode::range_08D5A6 {
namespace {

using namespace bank08;

class Range08D5A6 : public ShutdownAfterEach {};

// The records the builders leave, as (first word, second word) from
// DB:$0110 on, and the direct-page words they end with.
struct RecordModel {
  std::vector<std::pair<uint16_t, uint16_t>> records;
  uint16_t w7a = 0, w7c = 0, w78 = 0;

  // $D6B0: one record (a, [$78]); [$7C] = a + $1000, [$78] + 2.
  uint16_t One(uint16_t a) {
    records.push_back({a, w78});
    w7c = (uint16_t)(a + 0x1000);
    w78 = (uint16_t)(w78 + 2);
    return w7c;
  }
  // A group of six records through $D6B0; every eighth record of the count
  // moves [$78] on by $10 and starts the next record from [$7C].
  void SixRecords(uint16_t a, int &eighth) {
    for (int rec = 0; rec < 6; ++rec) {
      a = One(a);
      if (--eighth == 0) {
        w78 = (uint16_t)(w78 + 0x10);
        eighth = 8;
        a = w7c;
      }
    }
  }
  // $D60C: three passes of two groups of six, the eighth-record count
  // restarting at every pass.
  void LongPart(uint16_t a, uint16_t y) {
    w7a = a;
    w78 = y;
    for (int pass = 0; pass < 3; ++pass) {
      int eighth = 8;
      for (int group = 0; group < 2; ++group) {
        SixRecords(a, eighth);
        w7a = (uint16_t)(w7a + 0x10);
        a = w7a;
      }
      w78 = (uint16_t)(w78 + 0x218);
      a = w7a;
    }
  }
  // $D65C: four groups of six through $D6B0 (the eighth-record count running
  // on), then twelve records of +$0800 and +1.
  void ShortPart(uint16_t y) {
    w78 = y;
    int eighth = 8;
    for (int group = 0; group < 4; ++group) {
      SixRecords(w7a, eighth);
      w7a = (uint16_t)(w7a + 0x10);
    }
    uint16_t a = w7a;
    for (int rec = 0; rec < 12; ++rec) {
      records.push_back({a, w78});
      w7a = (uint16_t)(a + 0x0800);
      w78 = (uint16_t)(w78 + 1);
      a = w7a;
    }
  }
};

// The state: D = 0, DB = 0, the layout byte $0C80 and the base word
// left in D+$7A by whatever ran before.
GuestState LayoutState(uint8_t layout, uint16_t base, uint8_t m) {
  GuestState st = PlainState();
  st.m = m;
  st.ram[0x0C80] = layout;
  PutWord(st.ram, 0x007A, base);
  for (uint32_t a = 0x0300; a < 0x0320; ++a) st.ram[a] = 0x55;
  return st;
}

// Bits 0 to 6 of $0C80 equal to 1 give the short layout ($0300-$0309 and 36
// records from the base word found in D+$7A); any other value the long one
// ($0300-$0313 and 72 records from $412C, second words from $3800 and $3F00).
TEST_F(Range08D5A6, LayoutWordsAndRecords) {
  struct Case {
    uint8_t layout;
    bool shortened;
  } cases[] = {{0x00, false}, {0x01, true}, {0x02, false}, {0x81, true}, {0x03, false}, {0x80, false}};
  for (const Case &c : cases) {
    for (uint8_t m : {1, 0}) {
      const GuestState st = LayoutState(c.layout, 0x38A8, m);
      RunResult r;
      ASSERT_TRUE(RunThroughRow(0x08D5A6, st, &r));
      RecordModel model;
      std::vector<uint16_t> words;
      if (c.shortened) {
        words = {0xAA00, 0xAAAA, 0xAAAA, 0x00AA, 0x0000};
        model.w7a = 0x38A8;
        model.ShortPart(0x3800);
      } else {
        words = {0xAA00, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0x0000, 0x0000};
        model.LongPart(0x412C, 0x3800);
        model.ShortPart(0x3F00);
      }
      const std::string what = "layout $" + std::to_string(c.layout) + " m " + std::to_string(m);
      for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(Word(r.ram, 0x0300 + 2 * i), words[i]) << what << " word " << i;
      // The words past the layout's own are left alone.
      EXPECT_EQ(r.ram[0x0300 + 2 * words.size()], 0x55) << what;
      ASSERT_EQ(model.records.size(), c.shortened ? 36u : 72u);
      for (size_t i = 0; i < model.records.size(); ++i) {
        EXPECT_EQ(Word(r.ram, 0x0110 + 4 * i), model.records[i].first) << what << " record " << i;
        EXPECT_EQ(Word(r.ram, 0x0112 + 4 * i), model.records[i].second) << what << " record " << i;
      }
      EXPECT_EQ(Word(r.ram, 0x0110 + 4 * model.records.size()), 0x0000) << what;
      EXPECT_EQ(Word(r.ram, 0x007A), model.w7a) << what;
      EXPECT_EQ(Word(r.ram, 0x0078), model.w78) << what;
      EXPECT_EQ(r.x, (uint16_t)(4 * model.records.size())) << what;
      EXPECT_EQ(r.y, 0) << what;
      EXPECT_EQ(r.m, 0) << what;
    }
  }
}

// The long layout's first builder ends its base word at $412C plus six
// groups of $10, the second one adds four more.
TEST_F(Range08D5A6, LongLayoutBaseWord) {
  RunResult r;
  ASSERT_TRUE(RunThroughRow(0x08D5A6, LayoutState(0x00, 0x0000, 1), &r));
  EXPECT_EQ(Word(r.ram, 0x0110), 0x412C);
  EXPECT_EQ(Word(r.ram, 0x0112), 0x3800);
  EXPECT_EQ(Word(r.ram, 0x0110 + 4 * 0x24), 0x412C + 0x60);
  EXPECT_EQ(Word(r.ram, 0x0112 + 4 * 0x24), 0x3F00);
}

}  // namespace
}  // namespace gamecode::range_08D5A6

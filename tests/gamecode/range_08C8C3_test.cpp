// The generated routines of bank 08 from $C8C3 to $CF58 on the reconstructed
// image: the two buffer uploads of $C8C3 on its first case, and its buffers
// and direct page against a model of the command interpreter $C433 running
// the image's three streams.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bank08_util.h"
#include "harness.h"

uint32_t fn_08_C8C3_M0X0(CpuState *cpu);
uint32_t fn_08_C433_M1X0(CpuState *cpu);

namespace gamecode::range_08C8C3 {
namespace {

using namespace bank08;

TEST(Range08C8C3Writes, TwoBufferUploadsOnTheFirstCase) {
  CheckFirstCaseStores({
      {0x08C8C3, "M0X0",
       [](const GuestState &, WriteLog *w) { BufferPairUploads(w); }},
  });
}

// The command interpreter $C433 over work RAM (binary arithmetic): the
// stream read at DB:Y (low work RAM below $2000, the image's bank above),
// the words written at $7E:X, the direct page at D.
struct StreamModel {
  std::vector<uint8_t> &ram;
  uint16_t d;
  uint8_t db;
  uint8_t Read(uint16_t y) const { return y < 0x2000 ? ram[y] : ImageByteAt((uint32_t)db << 16 | y); }
  uint16_t W(uint16_t off) const { return bank08::Word(ram, (uint16_t)(d + off)); }
  void SetW(uint16_t off, uint16_t v) { PutWord(ram, (uint16_t)(d + off), v); }
  uint8_t &B(uint16_t off) { return ram[(uint16_t)(d + off)]; }
  void Out(uint16_t &x, uint16_t v) {
    PutWord(ram, x, v);
    x = (uint16_t)(x + 2);
  }
  // Runs the stream to its end command; returns Y past it.
  uint16_t Run(uint16_t x, uint16_t y) {
    for (;;) {
      const uint8_t cmd = Read(y++);
      B(5) = cmd & 0x0F;
      SetW(7, x);
      uint16_t count = W(5);
      switch (cmd >> 4) {
        case 0: return y;
        case 1: {
          const uint16_t carry = count >> 15;
          count = (uint16_t)(count << 1);
          SetW(5, count);
          x = (uint16_t)(W(7) + count + carry);
          break;
        }
        case 2: B(2) = Read(y++); [[fallthrough]];
        case 3: {
          uint16_t a = W(2);
          do Out(x, a++); while (--count);
          SetW(2, a);
          break;
        }
        case 4: {
          const uint8_t clear = Read(y++), set = Read(y++);
          B(3) = (uint8_t)((B(3) & ~clear) | set);
          break;
        }
        case 5:
          SetW(0, (uint16_t)(W(0) + 0x40));
          x = W(0);
          break;
        case 6: {
          const uint8_t b = Read(y++);
          B(4) = b;
          uint16_t a = (uint16_t)(B(3) << 8 | b);
          do Out(x, a--); while (--count);
          break;
        }
        case 7:
          do {
            B(2) = Read(y++);
            Out(x, W(2));
            SetW(5, (uint16_t)(W(5) - 1));
          } while (W(5) != 0);
          break;
        case 8:
          B(2) = Read(y++);
          SetW(9, W(2));
          do Out(x, W(2)); while (--count);
          break;
        case 9:
          B(2) = B(9);
          do Out(x, W(2)); while (--count);
          break;
        default:
          ADD_FAILURE() << "command $" << std::hex << +cmd << " has no handler";
          return y;
      }
    }
  }
};

// $C8C3 entered as the slot's code leaves it (DB $08 and D $0C00 as its
// caller set them, the caller's DB and D pushed): the first buffer filled
// with $1CFF, then the three streams with their row bases and attribute
// bytes.
TEST(Range08C8C3Model, StreamsFillTheBuffersAsTheInterpreterExpandsThem) {
  GuestState st = Far(0x0C00, 0x08);
  st.m = 0;
  st.push_bytes = {0x00, 0x21, 0x00};  // the caller's DB $00 and D $2100
  for (uint32_t a = 0x6000; a < 0x6800; ++a) st.ram[a] = (uint8_t)(a * 3);
  for (uint32_t a = 0x0C00; a < 0x0C10; ++a) st.ram[a] = 0x99;
  RunResult r = RunNative(0x08C8C3, fn_08_C8C3_M0X0, st);
  ASSERT_EQ(r.result, 0u);
  std::vector<uint8_t> want = st.ram;
  for (uint32_t a = 0x5000; a < 0x5800; a += 2) PutWord(want, a, 0x1CFF);
  StreamModel m{want, 0x0C00, 0x08};
  m.SetW(3, 0x0028);
  m.SetW(5, 0x0000);
  m.SetW(0, 0x5612);
  m.Run(0x5612, 0xA61A);
  m.B(3) = 0x28;
  m.SetW(0, 0x5516);
  m.Run(0x5516, 0xA620);
  m.B(3) = 0x28;
  m.B(5) = 0x00;
  m.SetW(0, 0x6104);
  m.Run(0x6104, 0xA63B);
  for (uint32_t a = 0x0C00; a < 0x0C10; ++a) EXPECT_EQ(r.ram[a], want[a]) << std::hex << a;
  for (uint32_t a = 0x5000; a < 0x6800; ++a) ASSERT_EQ(r.ram[a], want[a]) << std::hex << a;
  EXPECT_EQ((uint8_t)r.a, 0x01);
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(r.x, 0x0800);
  EXPECT_EQ(r.y, 0x6000);
  EXPECT_EQ(r.d, 0x2100);
  EXPECT_EQ(r.db, 0x00);
  Shutdown();
}

// The three streams cut to their end command (a patched image) leave the
// direct page as $C8C3 sets it for them: the row base and write offset of
// stream 3, the high byte $28 and stream 1's words $0028 and $0000 at D+$03
// and D+$05, so D+$04 and D+$06 hold zero; the first buffer all $1CFF.
void StreamsEndAtOnce() {
  for (uint32_t at : {0x08A61Au, 0x08A620u, 0x08A63Bu}) ASSERT_TRUE(PatchImage(at, {0x00}));
}

TEST(Range08C8C3Model, StreamsThatEndAtOnceLeaveTheDirectPageAsSet) {
  GuestState st = Far(0x0C00, 0x08);
  st.m = 0;
  st.push_bytes = {0x00, 0x21, 0x00};  // the caller's DB $00 and D $2100
  for (uint32_t a = 0x0C00; a < 0x0C10; ++a) st.ram[a] = 0x99;
  RunResult r = RunNative(0x08C8C3, fn_08_C8C3_M0X0, st, StreamsEndAtOnce);
  ASSERT_EQ(r.result, 0u);
  const uint8_t want[16] = {0x04, 0x61, 0x99, 0x28, 0x00, 0x00, 0x00, 0x04,
                            0x61, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r.ram[0x0C00 + i], want[i]) << "D+$" << std::hex << i;
  for (uint32_t a = 0x5000; a < 0x5800; a += 2) ASSERT_EQ(Word(r.ram, a), 0x1CFF) << std::hex << a;
  EXPECT_EQ(r.d, 0x2100);
  EXPECT_EQ(r.db, 0x00);
  Shutdown();
}

// The command interpreter on a stream in work RAM with every handler: the
// masks of $4n (a bit in both stays set; bit 7, set by one, stays set
// through one that neither clears nor sets it), runs up and down, copies
// and fills, skips and new rows.
TEST(Range08C433Model, EveryCommandWritesWhatTheModelWrites) {
  const std::vector<std::vector<uint8_t>> streams = {
      {0x41, 0xF0, 0x0F, 0x81, 0x55, 0x00},
      {0x40, 0x81, 0x81, 0x82, 0x10, 0x93, 0x00},
      {0x23, 0xFE, 0x32, 0x12, 0x54, 0x62, 0x00, 0x73, 0x11, 0x22, 0x33, 0x0F},
      {0x40, 0xFF, 0x3C, 0x61, 0x80, 0x5F, 0x74, 0x01, 0x02, 0x03, 0x04, 0x88, 0xAA, 0x95, 0x1A, 0x21, 0x07, 0x00},
      {0x40, 0x00, 0x80, 0x40, 0x01, 0x02, 0x61, 0x80, 0x00},
  };
  for (size_t i = 0; i < streams.size(); ++i) {
    GuestState st = Far(0x0C00, 0x08);
    st.x = 0x5400;
    st.y = 0x1800;
    for (size_t k = 0; k < streams[i].size(); ++k) st.ram[0x1800 + k] = streams[i][k];
    st.ram[0x0C03] = 0x6B;
    st.ram[0x0C06] = 0x00;
    st.ram[0x0C09] = 0x3D;
    PutWord(st.ram, 0x0C00, 0x5380);
    RunResult r = RunNative(0x08C433, fn_08_C433_M1X0, st);
    ASSERT_EQ(r.result, 0u) << i;
    std::vector<uint8_t> want = st.ram;
    StreamModel m{want, 0x0C00, 0x08};
    const uint16_t y = m.Run(0x5400, 0x1800);
    for (uint32_t a = 0x0C00; a < 0x0C0B; ++a) EXPECT_EQ(r.ram[a], want[a]) << i << " $" << std::hex << a;
    for (uint32_t a = 0x5300; a < 0x5800; ++a) ASSERT_EQ(r.ram[a], want[a]) << i << " $" << std::hex << a;
    EXPECT_EQ(r.y, y) << i;
    EXPECT_EQ(r.x, 0x0000) << i;
    EXPECT_EQ(r.a >> 8, 0) << i;
    Shutdown();
  }
}

}  // namespace
}  // namespace gamecode::range_08C8C3

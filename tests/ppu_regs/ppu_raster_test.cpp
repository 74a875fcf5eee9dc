// Register write log and raster record/replay: writes stamped with their
// line during the frame are replayed line by line at draw time.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ppu_test_util.h"
#include "runtime/rtl_io.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

namespace {

TEST(PpuRasterCodes, LineCodesSortAFieldFromVblank) {
  struct Case {
    int line;
    uint16_t code;
  };
  const Case cases[] = {{0, 37}, {224, 261}, {225, 0}, {261, 36}, {100, 137}, {230, 5}};
  for (const Case &c : cases) {
    EXPECT_EQ(ppu_raster_line_code(c.line), c.code) << c.line;
    EXPECT_EQ(ppu_raster_line_decode(c.code), c.line) << c.line;
  }
}

// A machine whose beam the test moves by hand, with its PPU armed for
// recording as the frame driver arms it.
class PpuRaster : public ::testing::Test {
 protected:
  void SetUp() override {
    ppu.reset(ppu_init());
    ASSERT_NE(ppu, nullptr);
    machine = Snes{};
    machine.ppu = ppu.get();
    g_snes = &machine;
    g_ppu_wlog_src = 0;
    g_tarvex_last_hdmaen = 0;
    ppu_rasterReset();
    // Each test logs under frame numbers of its own.
    static int32_t s_next_frame = 10000;
    s_next_frame += 1000;
    snes_frame_counter = s_next_frame;
    machine.beamLine = 225;
    ppu_rasterBegin(ppu.get());
  }
  void TearDown() override {
    ppu_rasterReset();
    g_snes = nullptr;
    g_ppu_wlog_src = 0;
  }

  void write_at(int line, uint8_t reg, uint8_t value) {
    machine.beamLine = (uint16_t)line;
    ppu_write(ppu.get(), reg, value);
  }
  void boundary() {
    machine.beamLine = 225;
    ppu_rasterFieldBoundary();
  }
  // The draw pass as the frame driver runs it, with a probe of the
  // registers each picture line would be drawn with.
  template <typename Probe>
  void draw(Probe probe) {
    ppu_rasterRenderBegin(ppu.get());
    for (int line = 1; line <= 224; line++) {
      ppu_rasterApplyLine(ppu.get(), line - 1);
      probe(line);
    }
    ppu_rasterRenderEnd(ppu.get());
  }
  void draw() {
    draw([](int) {});
  }
  std::string dump() {
    std::vector<char> buf(1 << 20);
    int n = ppu_rasterDebugDump(buf.data(), buf.size());
    return std::string(buf.data(), (size_t)n);
  }

  std::unique_ptr<Ppu, PpuDeleter> ppu;
  Snes machine;
};

TEST_F(PpuRaster, Bg1ScrollWriteAtLine100VisibleFromLine101) {
  write_at(100, 0x0D, 0x40);
  write_at(100, 0x0D, 0x00);
  EXPECT_EQ(ppu->bgHofs[0], 0x40);  // live value, before the draw rewinds it
  boundary();
  std::vector<uint16_t> seen(225);
  draw([&](int line) { seen[line] = ppu->bgHofs[0]; });
  for (int line = 1; line <= 100; line++) ASSERT_EQ(seen[line], 0) << line;
  for (int line = 101; line <= 224; line++) ASSERT_EQ(seen[line], 0x40) << line;
}

TEST_F(PpuRaster, VblankWriteOfThePreviousFrameAppliesBeforeLine1) {
  write_at(230, 0x00, 0x0F);  // code 5
  write_at(40, 0x00, 0x08);
  boundary();
  std::vector<uint8_t> seen(225);
  draw([&](int line) { seen[line] = ppu->inidisp; });
  EXPECT_EQ(seen[1], 0x0F);
  EXPECT_EQ(seen[40], 0x0F);
  EXPECT_EQ(seen[41], 0x08);
}

TEST_F(PpuRaster, DrawReplaysTheClosedFieldThenReappliesTheOpenOne) {
  ppu_write(ppu.get(), 0x2C, 0x11);  // line 225 of the first field (code 0)
  boundary();                        // the new field's base has TM = $11
  write_at(230, 0x2C, 0x13);         // writes of the field still open
  write_at(10, 0x2C, 0x17);
  std::vector<uint8_t> seen(225);
  draw([&](int line) { seen[line] = ppu->tm; });
  // The closed field started with TM = 0; its one write lands before line 1.
  EXPECT_EQ(seen[1], 0x11);
  EXPECT_EQ(seen[224], 0x11);
  // The end step brings the open field's writes back.
  EXPECT_EQ(ppu->tm, 0x17);
}

TEST_F(PpuRaster, MemoryPortWritesAreNotRecordedButAlreadyInPlace) {
  write_at(50, 0x02, 0x00);        // OAMADDL: recorded
  write_at(50, 0x04, 0x12);        // OAMDATA
  write_at(50, 0x04, 0x34);
  write_at(60, 0x15, 0x80);        // VMAIN
  write_at(60, 0x16, 0x00);        // VMADDL/H
  write_at(60, 0x17, 0x10);
  write_at(60, 0x18, 0xCD);        // VMDATAL/H
  write_at(60, 0x19, 0xAB);
  write_at(70, 0x21, 0x01);        // CGADD
  write_at(70, 0x22, 0xFF);        // CGDATA
  write_at(70, 0x22, 0x7F);
  write_at(80, 0x34, 0x00);        // above $33
  boundary();
  EXPECT_NE(dump().find("\"completed\":{\"count\":1,"), std::string::npos) << dump();
  EXPECT_EQ(ppu->oam[0], 0x3412);
  EXPECT_EQ(ppu->vram[0x1000], 0xABCD);
  EXPECT_EQ(ppu->cgram[1], 0x7FFF);
  draw();
  EXPECT_EQ(ppu->oam[0], 0x3412);
  EXPECT_EQ(ppu->vram[0x1000], 0xABCD);
}

TEST_F(PpuRaster, OnlyTheMachinesPpuIsRecorded) {
  std::unique_ptr<Ppu, PpuDeleter> other(ppu_init());
  machine.beamLine = 20;
  ppu_write(other.get(), 0x2C, 0x1F);
  boundary();
  EXPECT_NE(dump().find("\"completed\":{\"count\":0,"), std::string::npos);
}

TEST_F(PpuRaster, SecondHdmaenOnALineReplacesThePendingValue) {
  ppu_rasterRecord(0x420C, 50, 0x01);
  ppu_rasterRecord(0x420C, 50, 0x06);
  ppu_rasterRecord(0x420C, 90, 0x80);
  boundary();
  ppu_rasterRenderBegin(ppu.get());
  std::vector<std::pair<int, uint8_t>> handed;
  for (int line = 1; line <= 224; line++) {
    ppu_rasterApplyLine(ppu.get(), line - 1);
    uint8_t v = 0xEE;
    if (ppu_rasterTakeHdmaen(&v)) handed.push_back({line, v});
    else EXPECT_EQ(v, 0xEE);
  }
  ppu_rasterRenderEnd(ppu.get());
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[0], (std::pair<int, uint8_t>{51, 0x06}));
  EXPECT_EQ(handed[1], (std::pair<int, uint8_t>{91, 0x80}));
  // HDMAEN never reaches the PPU's registers.
  uint8_t regs[64], zero[64] = {};
  ppu_regs_pack(ppu.get(), regs);
  EXPECT_EQ(memcmp(regs, zero, 64), 0);
}

TEST_F(PpuRaster, ReplayedWritesAreLoggedAsReplayAndNotRecordedAgain) {
  write_at(10, 0x2C, 0x05);
  write_at(20, 0x2D, 0x06);
  boundary();
  const uint32_t frame = (uint32_t)snes_frame_counter;
  std::vector<PpuWriteLogEntry> before(64);
  const uint32_t n_before = ppu_wlog_collect(frame, before.data(), 64, nullptr);
  draw();
  std::vector<PpuWriteLogEntry> after(64);
  const uint32_t n_after = ppu_wlog_collect(frame, after.data(), 64, nullptr);
  ASSERT_EQ(n_after, n_before + 2);
  for (uint32_t i = n_before; i < n_after; i++) EXPECT_EQ(after[i].source, kPpuSrcReplay);
  EXPECT_EQ(after[n_before].addr, 0x212C);
  EXPECT_EQ(after[n_before + 1].addr, 0x212D);
  EXPECT_EQ(g_ppu_wlog_src, 0);
  // The field now being recorded holds nothing from the replay.
  EXPECT_NE(dump().find("\"recording\":{\"count\":0,"), std::string::npos);
}

TEST_F(PpuRaster, The4097thWriteOfAFieldIsDroppedAndTheGuestKeepsIt) {
  for (int i = 0; i < 4096; i++) write_at(10, 0x26, (uint8_t)i);
  write_at(200, 0x2C, 0x1F);  // the 4097th: dropped from the field
  EXPECT_NE(dump().find("\"recording\":{\"count\":4096,\"dropped\":1,"), std::string::npos);
  boundary();
  std::vector<uint8_t> tm(225);
  draw([&](int line) { tm[line] = ppu->tm; });
  EXPECT_EQ(tm[224], 0x00);  // never replayed
  // The guest's registers after the draw still hold the write.
  EXPECT_EQ(ppu->tm, 0x1F);
  EXPECT_EQ(ppu->wh[0], (uint8_t)4095);
}

TEST_F(PpuRaster, WriteOnLine224SurvivesTheDraw) {
  write_at(224, 0x00, 0x8F);
  write_at(224, 0x0F, 0x22);
  boundary();
  std::vector<uint8_t> seen(225);
  draw([&](int line) { seen[line] = ppu->inidisp; });
  EXPECT_EQ(seen[224], 0x00);  // drawn before the write happened
  EXPECT_EQ(ppu->inidisp, 0x8F);
  EXPECT_EQ(ppu->bgHofs[1], (0x22 << 8) & 0x3FF);
  EXPECT_EQ(ppu->bgOfsLatch, 0x22);
}

TEST_F(PpuRaster, HdmaWritesDuringTheDrawPersistWhereTheGuestDidNotWrite) {
  write_at(30, 0x2C, 0x01);
  boundary();
  ppu_rasterRenderBegin(ppu.get());
  for (int line = 1; line <= 224; line++) {
    ppu_rasterApplyLine(ppu.get(), line - 1);
    g_ppu_wlog_src = kPpuSrcHdma;
    ppu_write(ppu.get(), 0x32, (uint8_t)(0xE0 | (line % 31 + 1)));
    g_ppu_wlog_src = 0;
  }
  ppu_rasterRenderEnd(ppu.get());
  EXPECT_EQ(ppu->fixedColor, (uint16_t)((224 % 31 + 1) * 0x421));
  EXPECT_EQ(ppu->tm, 0x01);
  // HDMA writes during the draw are not recorded.
  EXPECT_NE(dump().find("\"recording\":{\"count\":0,"), std::string::npos);
}

TEST_F(PpuRaster, OamLatchesAfterTheDrawAreTheGuests) {
  write_at(5, 0x02, 0x10);          // OAMADDL: recorded, oamAddr = $10
  write_at(5, 0x04, 0xAA);          // four bytes move the address to $12
  write_at(5, 0x04, 0xBB);
  write_at(5, 0x04, 0xCC);
  write_at(5, 0x04, 0xDD);
  write_at(5, 0x04, 0xEE);          // and one pending low byte
  boundary();
  uint8_t during = 0;
  draw([&](int line) {
    if (line == 10) during = ppu->oamAddr;
  });
  EXPECT_EQ(during, 0x10);  // the replayed OAMADDL
  EXPECT_EQ(ppu->oamAddr, 0x12);
  EXPECT_EQ(ppu->oamSecond, 1);
  EXPECT_EQ(ppu->oamLatch, 0xEE);
}

TEST_F(PpuRaster, BeforeTheFirstBoundaryTheRecordingFieldIsReplayed) {
  write_at(230, 0x05, 0x01);
  write_at(120, 0x05, 0x07);
  std::vector<uint8_t> seen(225);
  draw([&](int line) { seen[line] = ppu->bgmode; });
  EXPECT_EQ(seen[1], 0x01);
  EXPECT_EQ(seen[121], 0x07);
  EXPECT_EQ(ppu->bgmode, 0x07);
}

TEST_F(PpuRaster, ResetDisarmsRecordingAndReplay) {
  ppu_rasterReset();
  write_at(20, 0x2C, 0x03);
  ppu_rasterRenderBegin(ppu.get());
  ppu_rasterApplyLine(ppu.get(), 100);
  ppu_rasterRenderEnd(ppu.get());
  EXPECT_EQ(ppu->tm, 0x03);  // live value untouched by a disarmed replay
  EXPECT_EQ(dump().rfind("{\"armed\":0,\"have_completed\":0,", 0), 0u);
}

TEST_F(PpuRaster, DebugDumpListsDecodedWritesWithinItsBudget) {
  write_at(230, 0x00, 0x0F);
  write_at(7, 0x0D, 0x12);
  std::string d = dump();
  EXPECT_EQ(d.rfind("{\"armed\":1,\"have_completed\":0,", 0), 0u) << d;
  EXPECT_NE(d.find("\"recording\":{\"count\":2,\"dropped\":0,\"base\":{\"inidisp\":\"0x00\""),
            std::string::npos)
      << d;
  EXPECT_NE(d.find("\"entries\":[{\"l\":230,\"r\":\"0x2100\",\"v\":\"0x0F\"},"
                   "{\"l\":7,\"r\":\"0x210D\",\"v\":\"0x12\"}]}}"),
            std::string::npos)
      << d;

  // Small buffers: the text stops early and nothing beyond it is touched.
  for (size_t size : {1u, 40u, 263u, 300u, 600u}) {
    std::vector<char> buf(size + 64, '#');
    int n = ppu_rasterDebugDump(buf.data(), size);
    ASSERT_GE(n, 0);
    EXPECT_LT((size_t)n, size) << size;
    EXPECT_EQ(buf[(size_t)n], '\0') << size;
    for (size_t i = size; i < buf.size(); i++) ASSERT_EQ(buf[i], '#') << size;
  }
  std::vector<char> small(300, '#');
  int n = ppu_rasterDebugDump(small.data(), 263 + 30);
  EXPECT_EQ(std::string(small.data(), (size_t)n), "{\"armed\":1,\"have_completed\":0,");
}

// --- Write log -----------------------------------------------------------------

class PpuWlog : public PpuRaster {};

TEST_F(PpuWlog, LogsRegisterWritesButNotDataPorts) {
  const uint32_t frame = (uint32_t)snes_frame_counter;
  ppu_wlog_begin_line(40);  // writes now carry line 41
  struct Case {
    uint8_t reg;
    bool logged;
  };
  const Case cases[] = {{0x00, true},  {0x04, false}, {0x15, true}, {0x18, false},
                        {0x19, false}, {0x21, true},  {0x22, false}, {0x33, true},
                        {0x34, false}, {0x3F, false}};
  for (const Case &c : cases) ppu_write(ppu.get(), c.reg, 0x5A);
  g_ppu_wlog_src = kPpuSrcDma;
  ppu_write(ppu.get(), 0x2C, 0x01);
  g_ppu_wlog_src = 0;
  ppu_wlog_note_reg(0x420C, 0x81);

  std::vector<PpuWriteLogEntry> out(32);
  bool lost = true;
  uint32_t n = ppu_wlog_collect(frame, out.data(), 32, &lost);
  std::vector<uint16_t> addrs;
  for (uint32_t i = 0; i < n; i++) addrs.push_back(out[i].addr);
  EXPECT_EQ(addrs, (std::vector<uint16_t>{0x2100, 0x2115, 0x2121, 0x2133, 0x212C, 0x420C}));
  for (uint32_t i = 0; i < n; i++) {
    EXPECT_EQ(out[i].frame, frame);
    EXPECT_EQ(out[i].line, 41);
  }
  EXPECT_EQ(out[4].source, kPpuSrcDma);
  EXPECT_EQ(out[5].value, 0x81);
  EXPECT_FALSE(lost);
}

TEST_F(PpuWlog, CollectPutsThePreviousFramesLateWritesFirst) {
  const int32_t f = snes_frame_counter;
  ppu_wlog_begin_line(224);  // writes now carry line 225
  ppu_wlog_note_reg(0x2100, 0x01);
  snes_frame_counter = f + 1;  // stamped with another frame: line 0
  ppu_wlog_note_reg(0x2101, 0x02);
  ppu_wlog_begin_line(0);
  ppu_wlog_note_reg(0x2102, 0x03);
  ppu_wlog_begin_line(99);
  ppu_wlog_note_reg(0x2103, 0x04);
  ppu_wlog_begin_line(224);
  ppu_wlog_note_reg(0x2105, 0x05);  // belongs to the next frame's window

  int32_t pf = 0;
  int16_t pl = 0;
  EXPECT_EQ(ppu_wlog_position(&pf, &pl), f + 1);
  EXPECT_EQ(pf, f + 1);
  EXPECT_EQ(pl, 225);

  std::vector<PpuWriteLogEntry> out(8);
  uint32_t n = ppu_wlog_collect((uint32_t)(f + 1), out.data(), 8, nullptr);
  ASSERT_EQ(n, 4u);
  struct Expect {
    uint16_t addr;
    int16_t line;
  };
  const Expect e[] = {{0x2100, -1}, {0x2101, 0}, {0x2102, 1}, {0x2103, 100}};
  for (uint32_t i = 0; i < n; i++) {
    EXPECT_EQ(out[i].addr, e[i].addr) << i;
    EXPECT_EQ(out[i].line, e[i].line) << i;
    EXPECT_EQ(out[i].frame, (uint32_t)(f + 1)) << i;
  }
  EXPECT_EQ(ppu_wlog_collect((uint32_t)(f + 1), out.data(), 2, nullptr), 2u);
  EXPECT_EQ(out[1].addr, 0x2101);
}

TEST_F(PpuWlog, LostFlagWhenTheRingNoLongerHoldsTheFramesStart) {
  const int32_t f = snes_frame_counter;
  for (int i = 0; i < 10; i++) ppu_wlog_note_reg(0x2100, (uint8_t)i);
  snes_frame_counter = f + 1;
  for (uint32_t i = 0; i < kPpuWriteLogSize; i++) ppu_wlog_note_reg(0x2101, (uint8_t)i);
  std::vector<PpuWriteLogEntry> out(16);
  bool lost = false;
  EXPECT_EQ(ppu_wlog_collect((uint32_t)(f + 1), out.data(), 16, &lost), 16u);
  EXPECT_TRUE(lost);  // the oldest survivor is frame f + 1 itself

  snes_frame_counter = f + 2;
  for (int i = 0; i < 5; i++) ppu_wlog_note_reg(0x2102, (uint8_t)i);
  lost = true;
  EXPECT_EQ(ppu_wlog_collect((uint32_t)(f + 2), out.data(), 16, &lost), 5u);
  EXPECT_FALSE(lost);  // the ring still starts inside frame f + 1
}

}  // namespace

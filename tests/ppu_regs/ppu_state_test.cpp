// The "PPU0" snapshot block, the rollback residue, reset and the history
// reset.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/state_stream.h"
#include "ppu_test_util.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

namespace {

using PpuPtr = std::unique_ptr<Ppu, PpuDeleter>;

// Clears the global machine pointer as well, since these tests have no fixture to do it. The
// returned pointer owns the PPU and frees it through PpuDeleter.
PpuPtr make_ppu() {
  g_snes = nullptr;
  return PpuPtr(ppu_init());
}

// A PPU with recognisable registers and memories, set through the ports.
void fill_sample(Ppu *p) {
  // The values are chosen to be recognised in the saved block and to lie within the ranges a load
  // accepts. The function expects a new PPU, because the OAM bytes go wherever the port currently
  // points.
  ppu_write(p, 0x00, 0x0F);
  ppu_write(p, 0x05, 0x09);
  ppu_write_seq(p, 0x0D, {0x23, 0x01});
  ppu_write_seq(p, 0x1B, {0x00, 0x01});
  ppu_write(p, 0x32, 0x9F);
  ppu_write(p, 0x30, 0x02);
  ppu_write(p, 0x21, 0x00);
  ppu_write_seq(p, 0x22, {0x1F, 0x80, 0xE0, 0x03});
  ppu_write_seq(p, 0x04, {0x10, 0x20, 0x30, 0x40});
  // With the step after the high byte, both halves go to word 0x7FFF. They thus become the last
  // two bytes of the saved block and show that it is complete.
  ppu_write(p, 0x15, 0x80);
  ppu_set_vram_addr(p, 0x7FFF);
  ppu_write_seq(p, 0x18, {0xAA});
  ppu_write_seq(p, 0x19, {0xBB});
  p->highOam[31] = 0x5C;
}

std::vector<uint8_t> save_block(Ppu *p) {
  // The 16 spare bytes let a block that is too long show up as a wrong position, and not merely as
  // a failed stream.
  std::vector<uint8_t> buf(kPpuSnapshotBlockSize + 16, 0xEE);
  RtlStateStream s = rtl_stream_memory_writer(buf.data(), buf.size());
  ppu_saveload(p, &s);
  // EXPECT is used because the fatal ASSERT macros contain a plain return, which does not compile
  // in a function that returns a value.
  EXPECT_FALSE(s.failed);
  EXPECT_EQ(s.position, (uint64_t)kPpuSnapshotBlockSize);
  buf.resize(s.position);
  return buf;
}

bool load_block(Ppu *p, const std::vector<uint8_t> &buf) {
  // ppu_saveload serves both directions, and the kind of stream decides which. The result is
  // returned and not asserted here, because some tests need the load to fail.
  RtlStateStream s = rtl_stream_memory_reader(buf.data(), buf.size());
  ppu_saveload(p, &s);
  return !s.failed;
}

// Reads a little-endian word, low byte first: 0x23, 0x01 gives 0x0123. Both at and at + 1 must lie
// inside the buffer.
uint16_t le16(const std::vector<uint8_t> &b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }

TEST(PpuSnapshot, BlockIs66664BytesWithPayload66656) {
  PpuPtr p = make_ppu();
  RtlStateStream counter = rtl_stream_counter();
  ppu_saveload(p.get(), &counter);
  // The payload is 64 register bytes, 512 of CGRAM, 512 of OAM, 32 of high OAM and 65536 of VRAM,
  // 66656 in all. The tag and the size field add 8.
  EXPECT_EQ(counter.position, 66664u);

  fill_sample(p.get());
  std::vector<uint8_t> b = save_block(p.get());
  ASSERT_EQ(b.size(), 66664u);
  EXPECT_EQ(memcmp(b.data(), "PPU0", 4), 0);
  EXPECT_EQ(b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24, 66656);
  // Register block at 8.
  EXPECT_EQ(b[8 + 0], 0x0F);           // INIDISP
  EXPECT_EQ(b[8 + 4], 0x09);           // BGMODE
  EXPECT_EQ(le16(b, 8 + 14), 0x123);   // BG1 horizontal scroll
  EXPECT_EQ(le16(b, 8 + 30), 0x0100);  // M7A
  EXPECT_EQ(le16(b, 8 + 46), 0x7C00);  // fixed colour
  // Offset 51 is the pad byte between the window select registers. It is written as zero, and a
  // load refuses any other value.
  EXPECT_EQ(b[8 + 51], 0);
  EXPECT_EQ(b[8 + 63], 0x02);          // CGWSEL last
  // Memories: CGRAM at 72, OAM at 584, high OAM at 1096, VRAM at 1128.
  EXPECT_EQ(le16(b, 72), 0x801F);
  EXPECT_EQ(le16(b, 74), 0x03E0);
  EXPECT_EQ(le16(b, 584), 0x2010);
  EXPECT_EQ(le16(b, 586), 0x4030);
  EXPECT_EQ(b[1096 + 31], 0x5C);
  EXPECT_EQ(le16(b, 1128 + 2 * 0x7FFF), 0xBBAA);
}

TEST(PpuSnapshot, RoundTripRestoresRegistersAndMemoriesNotLatches) {
  PpuPtr a = make_ppu();
  fill_sample(a.get());
  std::vector<uint8_t> b = save_block(a.get());

  PpuPtr c = make_ppu();
  // These two port addresses differ from those in the saved PPU, so it can be seen afterwards that
  // the load left them alone.
  c->vramAddr = 0x1234;
  c->cgramAddr = 0x77;
  ASSERT_TRUE(load_block(c.get(), b));
  uint8_t ra[64], rc[64];
  ppu_regs_pack(a.get(), ra);
  ppu_regs_pack(c.get(), rc);
  EXPECT_EQ(memcmp(ra, rc, 64), 0);
  // Compares all the memories in one run starting at cgram, which relies on them lying back to
  // back in the record.
  EXPECT_EQ(memcmp(a->cgram, c->cgram, kPpuMemoriesSize), 0);
  // Port latches are not part of the block.
  EXPECT_EQ(c->vramAddr, 0x1234);
  EXPECT_EQ(c->cgramAddr, 0x77);
}

TEST(PpuSnapshot, CountersMoveOnlyWhenALoadChangesMemory) {
  PpuPtr p = make_ppu();
  fill_sample(p.get());
  const uint32_t vram0 = p->vramWriteCount, oam0 = p->oamWriteCount, cgram0 = p->cgramWriteCount;
  std::vector<uint8_t> same = save_block(p.get());
  EXPECT_EQ(p->vramWriteCount, vram0);  // saving never counts
  EXPECT_EQ(p->oamWriteCount, oam0);
  EXPECT_EQ(p->cgramWriteCount, cgram0);

  // Loading identical contents must not move the counters, so code that watches them for changes
  // sees none.
  ASSERT_TRUE(load_block(p.get(), same));
  EXPECT_EQ(p->vramWriteCount, vram0);
  EXPECT_EQ(p->oamWriteCount, oam0);
  EXPECT_EQ(p->cgramWriteCount, cgram0);

  // Each case flips one bit in one area and lists how far each counter should move. High OAM
  // shares the OAM counter, and a register change moves none.
  struct Case {
    const char *what;
    size_t offset;  // into the block
    uint32_t dv, doam, dcg;
  };
  const Case cases[] = {
      {"vram", 1128 + 100, 1, 0, 0},
      {"oam", 584 + 7, 0, 1, 0},
      {"high oam", 1096 + 3, 0, 1, 0},
      {"cgram only", 72 + 9, 0, 0, 1},
      {"register only", 8 + 58, 0, 0, 0},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> changed = same;
    changed[c.offset] ^= 0x01;
    // A new PPU with the same sample contents differs from the block in the flipped byte alone, so
    // any movement of a counter comes from that byte.
    PpuPtr q = make_ppu();
    fill_sample(q.get());
    const uint32_t v = q->vramWriteCount, o = q->oamWriteCount, g = q->cgramWriteCount;
    ASSERT_TRUE(load_block(q.get(), changed)) << c.what;
    EXPECT_EQ(q->vramWriteCount, v + c.dv) << c.what;
    EXPECT_EQ(q->oamWriteCount, o + c.doam) << c.what;
    EXPECT_EQ(q->cgramWriteCount, g + c.dcg) << c.what;
  }
}

TEST(PpuSnapshot, FailedLoadLeavesTheRecordAsItWas) {
  PpuPtr src = make_ppu();
  fill_sample(src.get());
  std::vector<uint8_t> good = save_block(src.get());

  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // Only the last VRAM byte is missing, so the failure shows up after nearly everything has been
  // read. A loader that stored data as it went would already have overwritten the record.
  cases.push_back({"truncated in the memories", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  // 40 bytes hold the 8-byte header and only the first 32 of the 64 register bytes.
  cases.push_back({"truncated in the registers", std::vector<uint8_t>(good.begin(), good.begin() + 40)});
  {
    std::vector<uint8_t> b = good;
    b[8 + 14 + 1] = 0x04;  // BG1 horizontal scroll $0423: 11 bits
    cases.push_back({"scroll wider than 10 bits", b});
  }
  {
    std::vector<uint8_t> b = good;
    b[8 + 38 + 1] = 0x20;  // M7X $20xx: 14 bits
    cases.push_back({"mode 7 centre wider than 13 bits", b});
  }
  {
    std::vector<uint8_t> b = good;
    b[8 + 51] = 1;
    cases.push_back({"window select pad byte set", b});
  }
  for (const Case &c : cases) {
    PpuPtr p = make_ppu();
    // The target is made to differ from the sample in a register and in VRAM, so even a partial
    // load would change the bytes compared below.
    ppu_write(p.get(), 0x00, 0x80);
    p->vram[5] = 0x5555;
    std::vector<uint8_t> before((uint8_t *)p.get(), (uint8_t *)p.get() + sizeof(Ppu));
    EXPECT_FALSE(load_block(p.get(), c.bytes)) << c.what;
    EXPECT_EQ(memcmp(before.data(), p.get(), sizeof(Ppu)), 0) << c.what;
  }
}

TEST(PpuResidue, Is920BytesAndRoundTrips) {
  // The layout adds up as 4 bytes of OAM port state, 2 for the line, 256 of X history, 2 of
  // padding, 512 of identities, 16 of valid flags and 128 of edge counters.
  EXPECT_EQ(sizeof(PpuRbResidue), 920u);
  PpuPtr p = make_ppu();
  p->oamAddr = 0x42;
  p->oamInHigh = 1;
  p->oamSecond = 1;
  p->oamLatch = 0x99;
  p->lastLine = 117;
  for (int i = 0; i < 128; i++) {
    // The patterns stay within what ppu_rb_residue_set accepts: X runs from -200 to 181 and the
    // edge counters from 0 to 4.
    p->objXHistory[i] = (int16_t)(i * 3 - 200);
    p->objIdentity[i] = 0x01000000u * (i & 1) + (uint32_t)i * 0x101;
    p->edgeCounter[i] = (uint8_t)(i % 5);
  }
  for (int i = 0; i < 16; i++) p->historyValid[i] = (uint8_t)(0xF0 ^ i);

  PpuRbResidue r;
  // The non-zero fill proves that the two padding bytes are really written as zero and do not just
  // happen to be zero.
  memset(&r, 0xCC, sizeof(r));
  ppu_rb_residue_get(p.get(), &r);
  const uint8_t *raw = (const uint8_t *)&r;
  EXPECT_EQ(raw[0], 0x42);
  EXPECT_EQ(raw[3], 0x99);
  EXPECT_EQ(raw[4] | raw[5] << 8, 117);
  // Entry 10 starts at byte 6 + 20 and holds -170. The cast restores the sign after the two bytes
  // are joined.
  EXPECT_EQ((int16_t)(raw[6 + 2 * 10] | raw[7 + 2 * 10] << 8), 10 * 3 - 200);
  EXPECT_EQ(raw[262], 0);  // padding written as zero
  EXPECT_EQ(raw[263], 0);
  EXPECT_EQ(raw[264 + 4 * 3] | raw[265 + 4 * 3] << 8, 3 * 0x101);
  EXPECT_EQ(raw[776 + 2], 0xF2);
  EXPECT_EQ(raw[792 + 7], 7 % 5);

  PpuPtr q = make_ppu();
  ppu_rb_residue_set(q.get(), &r);
  EXPECT_EQ(q->oamAddr, 0x42);
  EXPECT_EQ(q->oamInHigh, 1);
  EXPECT_EQ(q->oamSecond, 1);
  EXPECT_EQ(q->oamLatch, 0x99);
  EXPECT_EQ(q->lastLine, 117);
  EXPECT_EQ(memcmp(q->objXHistory, p->objXHistory, sizeof(p->objXHistory)), 0);
  EXPECT_EQ(memcmp(q->objIdentity, p->objIdentity, sizeof(p->objIdentity)), 0);
  EXPECT_EQ(memcmp(q->historyValid, p->historyValid, sizeof(p->historyValid)), 0);
  EXPECT_EQ(memcmp(q->edgeCounter, p->edgeCounter, sizeof(p->edgeCounter)), 0);
}

TEST(PpuResidue, SetNormalisesFlagsAndNullsDoNothing) {
  PpuPtr p = make_ppu();
  PpuRbResidue r{};
  r.oamInHigh = 7;
  // 0x80 has bit 0 clear, so the expected 1 shows that any non-zero value counts as set, not only
  // an odd one.
  r.oamSecond = 0x80;
  ppu_rb_residue_set(p.get(), &r);
  EXPECT_EQ(p->oamInHigh, 1);
  EXPECT_EQ(p->oamSecond, 1);

  p->oamAddr = 9;
  ppu_rb_residue_set(p.get(), nullptr);
  ppu_rb_residue_set(nullptr, &r);
  EXPECT_EQ(p->oamAddr, 9);
  PpuRbResidue untouched;
  // The fill pattern shows whether a call with a null PPU writes to the output; the first byte
  // must still be 0xAB.
  memset(&untouched, 0xAB, sizeof(untouched));
  ppu_rb_residue_get(nullptr, &untouched);
  EXPECT_EQ(((uint8_t *)&untouched)[0], 0xAB);
  ppu_rb_residue_get(p.get(), nullptr);
}

TEST(PpuHistory, ResetClearsHistoryAndAsksForARebuild) {
  PpuPtr p = make_ppu();
  // Each field gets a value that differs from its reset state, with first and last array entries
  // among them, so a clear that stops short is noticed.
  p->historyOn = 0;
  p->lastLine = 50;
  p->objXHistory[3] = 77;
  p->objIdentity[127] = 5;
  p->historyValid[15] = 0x80;
  p->edgeCounter[0] = 4;
  PpuResetWidescreenOamHistory(p.get());
  EXPECT_EQ(p->historyOn, 1);
  EXPECT_EQ(p->lastLine, -1);
  EXPECT_EQ(p->objXHistory[3], 0);
  EXPECT_EQ(p->objIdentity[127], 0u);
  EXPECT_EQ(p->historyValid[15], 0);
  EXPECT_EQ(p->edgeCounter[0], 0);
  PpuResetWidescreenOamHistory(nullptr);
}

TEST(PpuReset, KeepsTheHostBindingsAndClearsTheRest) {
  PpuPtr p = make_ppu();
  // The arrays serve only as addresses to compare after the reset; nothing is drawn into them
  // here. The other render fields checked, extraSpace and mainLine, are cleared although they sit
  // beside the kept bindings.
  static uint8_t pixels[16];
  static uint32_t overlay[4];
  fill_sample(p.get());
  p->render.outputBuffer = pixels;
  p->render.outputPitch = 1024;
  p->render.renderFlags = kPpuRenderLineCompositor | kPpuRenderNoSpriteLimits;
  p->render.overlaySurface[2] = overlay;
  p->render.overlayPitch[2] = 16;
  p->render.extraSpace = 8;
  p->render.mainLine[10] = 0x1234;
  p->lastLine = 12;
  p->historyOn = 0;

  ppu_reset(p.get());
  EXPECT_EQ(p->render.outputBuffer, pixels);
  EXPECT_EQ(p->render.outputPitch, 1024u);
  EXPECT_EQ(p->render.renderFlags, kPpuRenderLineCompositor | kPpuRenderNoSpriteLimits);
  EXPECT_EQ(p->render.overlaySurface[2], overlay);
  EXPECT_EQ(p->render.overlayPitch[2], 16u);
  EXPECT_EQ(p->render.extraSpace, 0);
  EXPECT_EQ(p->render.mainLine[10], 0);
  EXPECT_EQ(p->inidisp, 0);
  EXPECT_EQ(p->bgHofs[0], 0);
  EXPECT_EQ(p->cgram[0], 0);
  EXPECT_EQ(p->vram[0x7FFF], 0);
  EXPECT_EQ(p->vramWriteCount, 0u);
  // The step goes back to 1, not 0, even though the rest of the port state is zeroed.
  EXPECT_EQ(p->vramStep, 1);
  EXPECT_EQ(p->historyOn, 1);
  EXPECT_EQ(p->lastLine, -1);
}

}  // namespace

TEST(PpuResidue, OutOfRangeHistoryIsRefused) {
  struct Case {
    const char *what;
    // A lambda without captures converts to a plain function pointer, so each case can carry the
    // one edit that makes its record invalid.
    void (*spoil)(PpuRbResidue *);
  };
  const Case cases[] = {
      {"last line 225", [](PpuRbResidue *r) { r->lastLine = 225; }},
      {"last line -2", [](PpuRbResidue *r) { r->lastLine = -2; }},
      {"sprite X 528", [](PpuRbResidue *r) { r->objXHistory[5] = 528; }},
      {"sprite X -513", [](PpuRbResidue *r) { r->objXHistory[127] = -513; }},
      {"edge counter 5", [](PpuRbResidue *r) { r->edgeCounter[0] = 5; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PpuPtr p = make_ppu();
    p->oamAddr = 9;
    p->lastLine = 17;
    PpuRbResidue r{};
    r.oamAddr = 3;
    r.lastLine = 224;
    r.objXHistory[5] = 527;
    r.objXHistory[127] = -512;
    r.edgeCounter[0] = 4;
    EXPECT_TRUE(ppu_rb_residue_set(p.get(), &r));  // the bounds themselves are accepted
    EXPECT_EQ(p->lastLine, 224);
    // The accepted load replaced both fields, so the markers are set again before the refused one.
    p->oamAddr = 9;
    p->lastLine = 17;
    c.spoil(&r);
    EXPECT_FALSE(ppu_rb_residue_set(p.get(), &r));
    // The record's own oamAddr of 3 is valid, yet it must not be taken over: the whole record has
    // to be checked before the first field is stored.
    EXPECT_EQ(p->oamAddr, 9);  // nothing changed
    EXPECT_EQ(p->lastLine, 17);
  }
}

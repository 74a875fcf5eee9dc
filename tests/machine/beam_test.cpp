// Master clock and beam: line and frame events, timer IRQ positions, the
// clock queries of the frame drivers and the APU catch-up.
#include <cstring>
#include <string>
#include <vector>

#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/dma.h"
#include "snes/joypad.h"
#include "snes/video/ppu.h"
#include "tests/machine/machine_doubles.h"

namespace {

// The helpers here put the beam and the registers into a known state, and each test then checks
// what the clock functions do from there. A line is 1364 master clocks, a frame 262 lines (357368
// clocks), and a timer position is four times its HTIME.
class BeamTest : public MachineTest {
 protected:
  // Writes the two position fields and nothing else: masterClock stays, and no event of the lines
  // jumped over runs. Flags such as vblankFlag can therefore be stale until the next advance.
  void place(int line, int clock) {
    snes_->beamLine = (uint16_t)line;
    snes_->beamClock = (uint16_t)clock;
  }
  // HDMA channel 0, mode 0 to APU port 0 from a table at $7E:1000, enabled
  // in $420C.
  Dma *hdma_channel0_to_apu_port() {
    // The channel sends to $21xx with the low byte from $4301, so 0x40 means $2140. Enabling it in
    // $420C does not load the table; callers still run dma_initHdma once the table bytes are in
    // work RAM.
    Dma *dma = snes_->dma;
    dma_write(dma, 0x4300, 0x00);
    dma_write(dma, 0x4301, 0x40);
    dma_write(dma, 0x4302, 0x00);
    dma_write(dma, 0x4303, 0x10);
    dma_write(dma, 0x4304, 0x7E);
    snes_writeReg(snes_, 0x420C, 0x01);
    return dma;
  }
  // The same channel from a repeat table there: one byte per line for 254
  // lines, the line's number.
  Dma *hdma_line_bytes_to_apu_port() {
    // $7E:1000 is offset 0x1000 of work RAM. The second block carries on at 127, so the values run
    // from 0 to 253 and fit a byte, and the 254 lines outlast the 225 drawn ones.
    uint8_t *t = wram_ + 0x1000;
    int n = 0;
    for (int part = 0; part < 2; part++) {
      t[n++] = 0xFF;  // repeat, 127 lines
      for (int i = 0; i < 127; i++) t[n++] = (uint8_t)(part * 127 + i);
    }
    // A line count of zero ends the table.
    t[n++] = 0x00;
    return hdma_channel0_to_apu_port();
  }
  // The compare positions go in before $4200 turns the timers on, so they are never armed with old
  // values. The whole of $4200 is written: a call also clears the auto-joypad bit, and with both
  // flags false it turns the timers off. HTIME 341 (0x155) is split into 0x55 and 0x01.
  void enable_irq(bool h, bool v, uint16_t htime, uint16_t vtime) {
    snes_writeReg(snes_, 0x4207, htime & 0xFF);
    snes_writeReg(snes_, 0x4208, htime >> 8);
    snes_writeReg(snes_, 0x4209, vtime & 0xFF);
    snes_writeReg(snes_, 0x420A, vtime >> 8);
    snes_writeReg(snes_, 0x4200, (uint8_t)((h ? 0x10 : 0) | (v ? 0x20 : 0)));
  }
};

TEST_F(BeamTest, ZeroAdvanceOnlyRefreshesVblankFlag) {
  place(230, 17);
  snes_->vblankFlag = 0;
  EXPECT_EQ(snes_advance_master_cycles(snes_, 0), 0u);
  EXPECT_EQ(snes_->vblankFlag, 1);
  EXPECT_EQ(snes_->beamLine, 230);
  EXPECT_EQ(snes_->beamClock, 17);
  EXPECT_EQ(snes_->masterClock, 0u);
}

// The clocks that really run can be fewer than the request, because an advance stops when the IRQ
// fires. The end clock is compared only for cases that fire.
struct HIrqCase {
  uint16_t htime;
  int start_clock;
  uint32_t request;
  bool fires;
  uint32_t advanced;
  int end_clock;
};

class HIrqTable : public BeamTest, public ::testing::WithParamInterface<HIrqCase> {};

TEST_P(HIrqTable, FiresOneClockPastItsPositionAndStops) {
  const HIrqCase c = GetParam();
  place(10, c.start_clock);
  enable_irq(true, false, c.htime, 0);
  const uint32_t adv = snes_advance_master_cycles(snes_, c.request);
  EXPECT_EQ(snes_->irqFlag, c.fires ? 1 : 0);
  EXPECT_EQ(adv, c.advanced);
  EXPECT_EQ(snes_->masterClock, c.advanced);
  if (c.fires) {
    EXPECT_EQ(snes_->beamLine, 10);
    EXPECT_EQ(snes_->beamClock, c.end_clock);
    EXPECT_EQ(snes_->irqFiredCount, 1u);
  }
}

// A position p fires when the beam goes from p to p + 1. HTIME 256 from clock 1023 takes one clock
// to reach 1024 and one more to fire, so 2 of the 5 requested clocks run. In the last case 401 +
// 900 is 1301, still short of the line's end.
INSTANTIATE_TEST_SUITE_P(
    Cases, HIrqTable,
    ::testing::Values(
        HIrqCase{340, 0, 2000, true, 1361, 1361},      // position 1360, past the HDMA stop at 1024
        HIrqCase{341, 0, 357368, false, 357368, 0},    // 1364 is off the line: never
        HIrqCase{511, 0, 357368, false, 357368, 0},
        HIrqCase{100, 400, 1, true, 1, 401},           // beam exactly at the position
        HIrqCase{0, 0, 1364, true, 1, 1},              // position 0 at the start of a step
        HIrqCase{256, 1023, 5, true, 2, 1025},         // 1024 is both a step end and the position
        HIrqCase{100, 401, 900, false, 900, 0}));      // passed on this line, next one is beyond 900

// The countdown looks past a position the beam stands on and gives the next line's, 1364 clocks
// on. An advance from the same place would still fire there after one clock, as the table above
// shows.
TEST_F(BeamTest, HOnlyUntilIrqCountsTheCurrentPositionAsPassed) {
  place(10, 400);
  enable_irq(true, false, 100, 0);
  EXPECT_EQ(snes_master_clocks_until_irq(snes_), 1364u);
  place(10, 0);
  EXPECT_EQ(snes_master_clocks_until_irq(snes_), 400u);
}

TEST_F(BeamTest, VOnlyIrqFiresAtClockZeroOfItsLine) {
  place(99, 1000);
  enable_irq(false, true, 0, 100);
  const uint32_t adv = snes_advance_master_cycles(snes_, 5000);
  EXPECT_EQ(snes_->irqFlag, 1);
  EXPECT_EQ(adv, 364u + 1);
  EXPECT_EQ(snes_->beamLine, 100);
  EXPECT_EQ(snes_->beamClock, 1);
}

TEST_F(BeamTest, HAndVIrqFiresOnlyOnItsLine) {
  place(20, 0);
  enable_irq(true, true, 50, 22);
  const uint32_t adv = snes_advance_master_cycles(snes_, 10000);
  EXPECT_EQ(snes_->irqFlag, 1);
  EXPECT_EQ(snes_->beamLine, 22);
  EXPECT_EQ(snes_->beamClock, 201);
  EXPECT_EQ(adv, 2u * 1364 + 201);
}

TEST_F(BeamTest, EnteringLine225RaisesNmiAndTheFieldBoundaryOnce) {
  // The recorder has to run before the write to PPU register 5, or the completed field would not
  // hold the one entry looked for below.
  ppu_rasterBegin(snes_->ppu);
  snes_writeReg(snes_, 0x4200, 0x01);  // auto-joypad read on
  place(224, 1363);
  ppu_write(snes_->ppu, 0x05, 0x01);  // recorded on line 224
  snes_->padInput[0] = 0x0009;
  // This single clock ends exactly on (225, 0). The line's entry events have then run, while the
  // joypad read waits for an advance that starts there.
  EXPECT_EQ(snes_advance_master_cycles(snes_, 1), 1u);
  EXPECT_EQ(snes_->nmiFlag, 1);
  EXPECT_EQ(snes_->vblankFlag, 1);
  EXPECT_EQ(snes_->beamLine, 225);
  EXPECT_EQ(snes_->beamClock, 0);
  EXPECT_EQ(snes_->autoReadBusy, 0);  // not yet
  EXPECT_EQ(g_jp.autoReadValid, 0);
  // One boundary: the field that holds the line-224 write is the completed
  // one and a new, empty field is recording.
  char dump[4096];
  ppu_rasterDebugDump(dump, sizeof(dump));
  const std::string d = dump;
  EXPECT_NE(d.find("\"completed\":{\"count\":1,"), std::string::npos) << d;
  EXPECT_NE(d.find("\"recording\":{\"count\":0,"), std::string::npos) << d;

  // The next advance starts at (225, 0) and performs the read first.
  snes_advance_master_cycles(snes_, 100);
  // The read is busy for 4224 clocks from its start, and the same advance already uses up 100 of
  // them.
  EXPECT_EQ(snes_->autoReadBusy, 4224 - 100);
  EXPECT_EQ(g_jp.autoReadValid, 1);
  EXPECT_EQ(g_jp.latched[0], 0x0009);
  // One read takes 16 bits from the pad, so a count of 16 means a single read.
  EXPECT_EQ(snes_->padReadCount[0], 16);
  // Not a second time on this frame.
  beam_to(230, 0);
  EXPECT_EQ(snes_->autoReadBusy, 0);
}

TEST_F(BeamTest, WrapToLineZeroDropsNmiAndCountsAMissedIrqFrame) {
  enable_irq(false, true, 0, 300);  // a line the beam never reaches
  place(261, 1300);
  snes_->nmiFlag = 1;
  snes_advance_master_cycles(snes_, 100);
  EXPECT_EQ(snes_->beamLine, 0);
  // 1300 + 100 is 1400, which is 36 clocks into the new line.
  EXPECT_EQ(snes_->beamClock, 36);
  EXPECT_EQ(snes_->nmiFlag, 0);
  EXPECT_EQ(snes_->vblankFlag, 0);
  EXPECT_EQ(snes_->irqMissedFrames, 1u);
  EXPECT_EQ(snes_->irqMissedVtime, 300);
}

TEST_F(BeamTest, WholeFrameRunsBeamHdmaOnEveryDrawnLineAndStartsItAtTheWrap) {
  Dma *dma = hdma_line_bytes_to_apu_port();
  snes_set_hdma_beam_enabled(snes_, true);
  dma_initHdma(dma);
  g_test_apu_writes.clear();

  EXPECT_EQ(snes_advance_master_cycles(snes_, kSnesClocksPerFrame), kSnesClocksPerFrame);
  ASSERT_EQ(g_test_apu_writes.size(), 225u);
  for (size_t i = 0; i < 225; i++) {
    EXPECT_EQ(g_test_apu_writes[i].addr, 0x2140);
    EXPECT_EQ(g_test_apu_writes[i].value, (uint8_t)i);
  }
  // Started again at the wrap: the first entry is loaded, nothing sent yet.
  EXPECT_EQ(dma->channels[0].tableAddress, 0x1001);
  EXPECT_EQ(dma->channels[0].lineCounter, 0xFF);
  EXPECT_EQ(dma->channels[0].hdmaDoTransfer, 1);
}

TEST_F(BeamTest, BeamHdmaOffRunsNoTransfer) {
  // A repeat entry for one line with the data byte 0x55. The channel is enabled and its table
  // loaded, so the only thing that keeps it quiet is that the test does not turn beam HDMA on.
  wram_[0x1000] = 0x81;
  wram_[0x1001] = 0x55;
  Dma *dma = hdma_channel0_to_apu_port();
  dma_initHdma(dma);
  snes_advance_master_cycles(snes_, kSnesClocksPerFrame);
  EXPECT_TRUE(g_test_apu_writes.empty());
}

// What the beam leaves behind, for comparing two ways of running it.
struct BeamMark {
  uint64_t master;
  uint16_t line, clock, busy;
  uint8_t vblank, nmi, irq;
  uint32_t fired, passed;
  uint16_t passed_line, passed_by;  // where the last passed position was noted
  size_t hdma_bytes;  // beam HDMA's writes to the APU port, in order
  uint32_t hdma_sum;  // and a fold of their values
  // The defaulted comparison takes in each field, so a new field counts as soon as it is added.
  // mark() fills the struct by position and must follow the same order.
  bool operator==(const BeamMark &) const = default;
};

struct ShortSyncCase {
  const char *name;
  int line, clock;
  uint32_t step;  // master clocks per sync
  int steps;
  bool auto_read;
  bool h_irq;
  bool beam_hdma = false;  // the beam runs HDMA (a repeat table to the APU port)
  uint16_t htime = 300;    // of the H-IRQ
};

// Starts the beam where a case says and marks what it leaves behind.
class BeamRunTest : public BeamTest {
 protected:
  // The fold depends on order as well as on values: bytes 1, 2 give 33 while 2, 1 give 63.
  // Wrapping at 32 bits does no harm, as two marks wrap alike.
  BeamMark mark() const {
    uint32_t sum = 0;
    for (const ApuPortWriteRecord &w : g_test_apu_writes) sum = sum * 31 + w.value;
    return {snes_->masterClock, snes_->beamLine, snes_->beamClock, snes_->autoReadBusy, snes_->vblankFlag,
            snes_->nmiFlag, snes_->irqFlag, snes_->irqFiredCount, snes_->irqPassedCount, snes_->irqPassedLine,
            snes_->irqPassedBy, g_test_apu_writes.size(), sum};
  }
  // Makes a run repeatable: the second run of a case must start from the same state as the first,
  // or the marks would differ for reasons other than the way of advancing. The recorded writes are
  // cleared after the HDMA setup so that only the run's own count.
  void start(const ShortSyncCase &c) {
    dma_initHdma(hdma_line_bytes_to_apu_port());
    snes_set_hdma_beam_enabled(snes_, c.beam_hdma);
    g_test_apu_writes.clear();
    snes_->masterClock = 0;
    snes_->autoReadBusy = 0;
    snes_->irqFlag = 0;
    snes_->nmiFlag = 0;
    snes_->irqFiredCount = 0;
    snes_->irqPassedCount = 0;
    // With an old key left in place, a position passed in the first run would not be counted again
    // in the second.
    snes_->irqPassedKey = 0;
    snes_->irqFiredThisFrame = 0;
    place(c.line, c.clock);
    snes_writeReg(snes_, 0x4200, c.auto_read ? 0x01 : 0x00);
    // This comes after the auto-read write and replaces it, so a case that asks for both an H-IRQ
    // and the auto-read gets the IRQ alone.
    if (c.h_irq) enable_irq(true, false, c.htime, 0);
    if (c.auto_read) snes_->autoReadBusy = 100;
  }
};

class ShortSyncTable : public BeamRunTest, public ::testing::WithParamInterface<ShortSyncCase> {};

// Syncing in short steps takes the shortcut inside a stretch of a line and
// the full beam step across its edges; both end where one full beam step
// per sync ends.
TEST_P(ShortSyncTable, EndsWhereOneBeamStepPerSyncEnds) {
  const ShortSyncCase c = GetParam();
  start(c);
  for (int i = 0; i < c.steps; i++) snes_advance_master_cycles(snes_, c.step);
  const BeamMark full = mark();
  start(c);
  // The target is taken from the clock as it stands, not from i * step. A sync cut short by an IRQ
  // is thus not made up by the next one, just as in the first loop.
  for (int i = 0; i < c.steps; i++) snes_sync_master_clock(snes_, snes_->masterClock + c.step);
  EXPECT_TRUE(mark() == full) << c.name << ": line " << snes_->beamLine << " clock " << snes_->beamClock
                              << " master " << snes_->masterClock << ", full step line " << full.line
                              << " clock " << full.clock << " master " << full.master;
  // Without an IRQ to stop at, every sync runs its whole step.
  if (!c.h_irq) {
    // start() sets the master clock to 0, so the final value is the total that ran.
    EXPECT_EQ(full.master, (uint64_t)c.step * (uint64_t)c.steps) << c.name;
  }
}

// Several steps are chosen to land exactly on an edge. From (100, 300), 170200 clocks end on (225,
// 0); from (230, 1363), 42285 is one clock plus 31 lines and ends on the wrap. With the default
// HTIME of 300 the position is 1200, so steps of 6 from 1194 end on it and from 1195 one past it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortSyncTable,
    ::testing::Values(ShortSyncCase{"drawn lines across H-blank", 10, 1000, 6, 400, false, false},
                      ShortSyncCase{"odd steps over a line end", 100, 1300, 7, 300, false, false},
                      ShortSyncCase{"into V-blank and NMI", 224, 900, 8, 2000, false, false},
                      ShortSyncCase{"wrap to line zero", 261, 1000, 12, 500, false, false},
                      ShortSyncCase{"auto-read start and busy count", 224, 1300, 6, 600, true, false},
                      ShortSyncCase{"auto-read already counting", 226, 10, 6, 40, true, false},
                      ShortSyncCase{"H-IRQ on every line", 50, 0, 6, 1000, false, true},
                      ShortSyncCase{"step of one clock at the edge", 20, 1020, 1, 10, false, false},
                      ShortSyncCase{"one clock at a time over a line end", 40, 1360, 1, 10, false, false},
                      ShortSyncCase{"whole lines from clock 0 to the auto-read start", 220, 0, 1364, 12, true, false},
                      ShortSyncCase{"most of a line a step, through V-blank and the wrap", 100, 1300, 1000, 400,
                                    true, false},
                      ShortSyncCase{"whole lines across the end of V-blank", 255, 700, 1364, 20, false, false},
                      ShortSyncCase{"two line ends a step", 30, 1000, 2000, 200, false, false},
                      ShortSyncCase{"H-IRQ, steps of most of a line", 50, 0, 900, 300, false, true},
                      ShortSyncCase{"H-IRQ just behind the beam", 50, 1250, 6, 40, false, true},
                      ShortSyncCase{"H-IRQ, a step ending on its position", 50, 1194, 6, 30, false, true},
                      ShortSyncCase{"H-IRQ, a step ending just past its position", 50, 1195, 6, 30, false, true},
                      ShortSyncCase{"beam HDMA, short steps across its point", 10, 1000, 6, 400, false, false, true},
                      ShortSyncCase{"beam HDMA, whole lines over the frame", 0, 0, 1364, 300, true, false, true},
                      ShortSyncCase{"beam HDMA, steps onto its point", 3, 24, 1000, 500, false, false, true},
                      ShortSyncCase{"beam HDMA, H-IRQ just short of its point", 10, 1000, 7, 400, false, true, true, 255},
                      ShortSyncCase{"beam HDMA, H-IRQ at its point", 10, 1000, 4, 400, false, true, true, 256},
                      ShortSyncCase{"H-IRQ past H-blank's start, steps onto it", 10, 1001, 25, 200, false, true, false,
                                    300},
                      ShortSyncCase{"many lines a step, through V-blank and the wrap", 5, 700, 100000, 12, true, false},
                      ShortSyncCase{"a whole frame a step", 0, 0, 357368, 3, false, false},
                      ShortSyncCase{"two lines from the auto-read start", 225, 0, 2733, 1, true, false},
                      ShortSyncCase{"two lines a step while the auto-read counts", 225, 0, 2733, 2, true, false},
                      ShortSyncCase{"lines ending on line 225, then more from there", 100, 300, 170200, 2, true, false},
                      ShortSyncCase{"lines onto the wrap", 230, 1363, 42285, 2, false, false},
                      ShortSyncCase{"beam HDMA, many lines a step", 0, 0, 50000, 10, false, false, true},
                      ShortSyncCase{"H-IRQ, many lines a step", 50, 0, 50000, 10, false, true}));

struct RoomCase {
  const char *name;
  int line, clock;
  bool beam_hdma, auto_read;
  bool h_irq, v_irq;
  uint16_t htime, vtime;
  bool passed_noted;  // the IRQ position behind the beam is already counted as passed
  // The smallest advance that does more than count; anything shorter leaves the beam on its line
  // with no event.
  uint64_t room;
};

class CountOnlyRoomTable : public BeamRunTest, public ::testing::WithParamInterface<RoomCase> {
 protected:
  void start_at(const RoomCase &c) {
    start(ShortSyncCase{c.name, c.line, c.clock, 0, 0, c.auto_read, false, c.beam_hdma});
    if (c.h_irq || c.v_irq) enable_irq(c.h_irq, c.v_irq, c.htime, c.vtime);
    if (c.passed_noted) snes_->irqPassedKey = (uint32_t)c.line << 16 | (c.h_irq ? 4u * c.htime : 0u);
  }
  // What an advance of n that only counts leaves.
  BeamMark counted(const BeamMark &before, const RoomCase &c, uint64_t n) const {
    BeamMark m = before;
    m.master += n;
    m.clock = (uint16_t)(c.clock + n);
    // The busy time stops at 0 instead of wrapping below it.
    m.busy = before.busy > n ? (uint16_t)(before.busy - n) : 0;
    // Worked out from the line rather than copied, because the flag in the earlier mark may be
    // stale after place; any advance refreshes it.
    m.vblank = c.line > 224;
    return m;
  }
};

// Every advance below the room only counts (the line, the flags, HDMA and
// the IRQ statistics stay; the busy time runs down), and the room's own
// advance does more.
TEST_P(CountOnlyRoomTable, AdvancesBelowItOnlyCount) {
  const RoomCase c = GetParam();
  start_at(c);
  // With a timer IRQ on the beam is never held (no room) and the sync itself
  // counts up to snes_count_only_end.
  uint64_t room = snes_count_only_room(snes_);
  if (c.h_irq || c.v_irq) {
    EXPECT_EQ(room, 0u) << c.name;
    // The end is a clock within the line, so the beam's own clock is taken off to get a distance.
    // A position at 1200 seen from 100 ends at 1201, which gives 1101.
    room = snes_count_only_end(snes_) - (uint32_t)c.clock;
  }
  EXPECT_EQ(room, c.room) << c.name;
  const BeamMark before = mark();
  // Without this check a room of 0 would make room - 1 wrap to a huge advance.
  if (room > 0) {
    snes_advance_master_cycles(snes_, (uint32_t)room - 1);
    EXPECT_TRUE(mark() == counted(before, c, room - 1)) << c.name;
    start_at(c);
  }
  // A room of 0 is tried with one clock, as an advance of 0 would trigger nothing. Where the room
  // runs to the line's end, as with 1264 from clock 100, the beam lands on clock 0 of the next
  // line instead of counting to 1364.
  snes_advance_master_cycles(snes_, (uint32_t)room + (room == 0));
  EXPECT_FALSE(mark() == counted(before, c, room + (room == 0))) << c.name;
}

// The room is the nearest of the line's end, the HDMA point at 1024 if beam HDMA is on, and one
// past an IRQ position still to come. From clock 100 with HTIME 300 that is 1101, or 924 with beam
// HDMA on. A position behind the beam gives 0 until it has been noted as passed, since noting it
// is more than counting.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountOnlyRoomTable,
    ::testing::Values(
        RoomCase{"drawn line, beam HDMA off: to the line end", 10, 100, false, false, false, false, 0, 0, false, 1264},
        RoomCase{"drawn line, beam HDMA on: to its point", 10, 100, true, false, false, false, 0, 0, false, 924},
        RoomCase{"drawn line past the HDMA point", 10, 1024, true, false, false, false, 0, 0, false, 340},
        RoomCase{"last drawn line, beam HDMA off: to V-blank", 224, 1000, false, false, false, false, 0, 0, false, 364},
        RoomCase{"V-blank line with beam HDMA on", 230, 5, true, false, false, false, 0, 0, false, 1359},
        RoomCase{"last line of the frame", 261, 1363, false, false, false, false, 0, 0, false, 1},
        RoomCase{"at the auto-read start", 225, 0, false, true, false, false, 0, 0, false, 0},
        RoomCase{"just past the auto-read start", 225, 1, false, true, false, false, 0, 0, false, 1363},
        RoomCase{"H-IRQ ahead: to one past it", 10, 100, false, false, true, false, 300, 0, false, 1101},
        RoomCase{"H-IRQ ahead, beyond the HDMA point", 10, 100, true, false, true, false, 300, 0, false, 924},
        RoomCase{"H-IRQ right at the beam", 10, 1200, false, false, true, false, 300, 0, false, 1},
        RoomCase{"H-IRQ behind, not counted as passed", 10, 1300, false, false, true, false, 300, 0, false, 0},
        RoomCase{"H-IRQ behind, already counted", 10, 1300, false, false, true, false, 300, 0, true, 64},
        RoomCase{"H-IRQ never firing (HTIME 341)", 10, 100, false, false, true, false, 341, 0, false, 1264},
        RoomCase{"V-IRQ at clock 0 of its line", 40, 0, false, false, false, true, 0, 40, false, 1},
        RoomCase{"V-IRQ on another line", 40, 0, false, false, false, true, 0, 41, false, 1364},
        RoomCase{"H and V IRQ on another line", 12, 500, false, false, true, true, 100, 13, false, 864},
        RoomCase{"H and V IRQ on its line", 13, 100, false, false, true, true, 100, 13, false, 301}));

struct HeldHvbjoyCase {
  const char *name;
  int line, clock;
  bool beam_hdma;
  // In the expected bytes 0x80 is V-blank, 0x40 H-blank from clock 1024 on, and 0x01 the
  // auto-joypad read still busy.
  uint16_t busy;  // the auto-joypad read's busy time left
  // HVBJOY after no advance and after the longest one the stretch allows.
  uint8_t first, last;
};

class HeldHvbjoyTable : public BeamRunTest, public ::testing::WithParamInterface<HeldHvbjoyCase> {};

// What HVBJOY reads after each advance that only counts, as the held beam
// answers it from the fields it stands at, against the general way: the sync
// made, then the register read as the interpreter reads it.
TEST_P(HeldHvbjoyTable, AnswersAsTheSyncedRead) {
  const HeldHvbjoyCase c = GetParam();
  start(ShortSyncCase{c.name, c.line, c.clock, 0, 0, false, false, c.beam_hdma});
  snes_->autoReadBusy = c.busy;
  const uint64_t room = snes_count_only_room(snes_);
  // front() and back() below need at least one element.
  ASSERT_GT(room, 0u);
  std::vector<uint8_t> held(room);
  // All answers are taken before the first sync, while the beam still stands at the start of the
  // stretch. The last one is for room - 1 clocks, the longest advance that only counts.
  for (uint64_t n = 0; n < room; n++) held[n] = snes_hvbjoy_after_count_only(snes_, n);
  EXPECT_EQ(held.front(), c.first);
  EXPECT_EQ(held.back(), c.last);
  g_interp_apu_driving = 1;
  // A run of count-only syncs leaves what one sync to the last target does.
  for (uint64_t n = 0; n < room; n++) {
    // start() leaves the master clock at 0, so a target of n means n clocks from the start of the
    // stretch.
    snes_sync_master_clock(snes_, n);
    ASSERT_EQ(snes_read_hvbjoy(snes_), held[n]) << "advance " << n;
  }
  g_interp_apu_driving = 0;
}

// A read with 64 clocks left at clock 1300 still has one left after the longest advance of 63,
// hence 0xC1; with 63 left it is done and reads 0xC0. With beam HDMA on, the room from clock 900
// ends at 1023, just before the H-blank bit would appear.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeldHvbjoyTable,
    ::testing::Values(
        HeldHvbjoyCase{"drawn line into H-blank, beam HDMA off", 10, 900, false, 0, 0x00, 0x40},
        HeldHvbjoyCase{"drawn line up to the HDMA point", 10, 900, true, 0, 0x00, 0x00},
        HeldHvbjoyCase{"drawn line from H-blank's start", 10, 1024, true, 0, 0x40, 0x40},
        HeldHvbjoyCase{"drawn line one short of H-blank", 10, 1023, false, 0, 0x00, 0x40},
        HeldHvbjoyCase{"last line before V-blank", 224, 1000, false, 0, 0x00, 0x40},
        HeldHvbjoyCase{"first V-blank line, auto-read busy ending", 225, 1, false, 100, 0x81, 0xC0},
        HeldHvbjoyCase{"auto-read busy ending in H-blank", 226, 1000, false, 200, 0x81, 0xC0},
        HeldHvbjoyCase{"auto-read busy past the line's end", 225, 1, true, 4000, 0x81, 0xC1},
        HeldHvbjoyCase{"auto-read busy ending at the line's end", 230, 1300, false, 64, 0xC1, 0xC1},
        HeldHvbjoyCase{"auto-read busy ending one before the line's end", 230, 1300, false, 63, 0xC1, 0xC0},
        HeldHvbjoyCase{"last line of the frame", 261, 1000, false, 0, 0x80, 0xC0},
        HeldHvbjoyCase{"first line after V-blank", 0, 0, false, 0, 0x00, 0x40}));

TEST_F(BeamTest, SyncToThePastOnlyMovesTheClockBack) {
  snes_sync_master_clock(snes_, 5000);
  EXPECT_EQ(snes_->masterClock, 5000u);
  EXPECT_EQ(snes_->beamLine, 3);
  EXPECT_EQ(snes_->beamClock, 5000 - 3 * 1364);
  snes_sync_master_clock(snes_, 1000);
  EXPECT_EQ(snes_->masterClock, 1000u);
  EXPECT_EQ(snes_->beamLine, 3);
  EXPECT_EQ(snes_->beamClock, 5000 - 3 * 1364);
}

// The same target is passed each time. A sync that ends early at an IRQ leaves the rest to its
// caller: the first stops at 801, the second at 2165, and the third covers the last 835 clocks
// with the timer off.
TEST_F(BeamTest, SyncStopsAfterAnIrqAndResumesOnTheNextCall) {
  enable_irq(true, false, 200, 0);  // position 800 on every line
  snes_sync_master_clock(snes_, 3000);
  EXPECT_EQ(snes_->masterClock, 801u);
  EXPECT_EQ(snes_->irqFlag, 1);
  // Reading $4211 acknowledges the IRQ, so the next line's position can raise it anew.
  snes_readReg(snes_, 0x4211);
  snes_sync_master_clock(snes_, 3000);
  EXPECT_EQ(snes_->masterClock, 1364u + 801);
  snes_writeReg(snes_, 0x4200, 0x00);
  snes_sync_master_clock(snes_, 3000);
  EXPECT_EQ(snes_->masterClock, 3000u);
}

TEST_F(BeamTest, RasterIrqOffKeepsTheBeamFromFiring) {
  enable_irq(true, false, 10, 0);
  snes_set_raster_irq_beam_enabled(false);
  EXPECT_EQ(snes_advance_master_cycles(snes_, 5000), 5000u);
  EXPECT_EQ(snes_->irqFlag, 0);
  // The switch takes no machine, so it outlives this one and has to be turned on again for the
  // tests that follow in the same process.
  snes_set_raster_irq_beam_enabled(true);
}

TEST_F(BeamTest, PassedIrqPositionIsCountedOncePerPosition) {
  place(5, 900);
  enable_irq(true, true, 100, 5);  // position 400 on line 5, already passed
  snes_advance_master_cycles(snes_, 10);
  snes_advance_master_cycles(snes_, 10);
  EXPECT_EQ(snes_->irqPassedCount, 1u);
  EXPECT_EQ(snes_->irqPassedLine, 5);
  // Measured where the first advance starts, 900 - 400. The second advance finds the same line and
  // position in the key and neither counts nor measures again.
  EXPECT_EQ(snes_->irqPassedBy, 500);
  EXPECT_EQ(snes_->irqPassedKey, (5u << 16) | 400);
}

struct UntilLineCase {
  int line, clock, target;
  uint32_t expect;
};

class UntilLineTable : public BeamTest, public ::testing::WithParamInterface<UntilLineCase> {};

TEST_P(UntilLineTable, Clocks) {
  const UntilLineCase c = GetParam();
  place(c.line, c.clock);
  EXPECT_EQ(snes_master_clocks_until_line(snes_, c.target), c.expect);
}

INSTANTIATE_TEST_SUITE_P(Cases, UntilLineTable,
                         ::testing::Values(UntilLineCase{0, 0, 225, 225u * 1364},
                                           UntilLineCase{224, 1000, 225, 364},
                                           UntilLineCase{225, 0, 225, 0},
                                           UntilLineCase{225, 1, 225, 262u * 1364 - 1},
                                           UntilLineCase{250, 100, 225, 237u * 1364 - 100},
                                           UntilLineCase{0, 0, 262, 0},
                                           UntilLineCase{0, 0, -1, 0}));

TEST(BeamQueries, NullMachineAnswersZero) {
  uint64_t t = 7;
  EXPECT_EQ(snes_master_clocks_until_line(nullptr, 225), 0u);
  EXPECT_EQ(snes_master_clocks_until_irq(nullptr), 0u);
  EXPECT_EQ(snes_next_irq_master(nullptr, 0, &t), 0);
  // On failure the output argument keeps its old value, so callers must look at the result first.
  EXPECT_EQ(t, 7u);
}

struct UntilIrqCase {
  bool h, v;
  uint16_t htime, vtime;
  int line, clock;
  uint32_t until;    // snes_master_clocks_until_irq
  int next_ok;       // snes_next_irq_master result
  uint64_t next_at;  // with now = 1000
};

class UntilIrqTable : public BeamTest, public ::testing::WithParamInterface<UntilIrqCase> {};

TEST_P(UntilIrqTable, Clocks) {
  const UntilIrqCase c = GetParam();
  enable_irq(c.h, c.v, c.htime, c.vtime);
  place(c.line, c.clock);
  EXPECT_EQ(snes_master_clocks_until_irq(snes_), c.until);
  uint64_t at = 0;
  EXPECT_EQ(snes_next_irq_master(snes_, 1000, &at), c.next_ok);
  if (c.next_ok) {
    EXPECT_EQ(at, c.next_at);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UntilIrqTable,
    ::testing::Values(
        // H only.
        UntilIrqCase{true, false, 100, 0, 3, 100, 300, 1, 1300},
        UntilIrqCase{true, false, 100, 0, 3, 500, 1264, 1, 1000 + 864 + 400},
        UntilIrqCase{true, false, 341, 0, 3, 0, 0, 0, 0},
        // H and V.
        UntilIrqCase{true, true, 10, 5, 5, 0, 40, 1, 1040},
        // At the position: passed for the countdown, due now for the absolute time.
        UntilIrqCase{true, true, 10, 5, 5, 40, kSnesClocksPerFrame, 1, 1000},
        UntilIrqCase{true, true, 10, 5, 3, 100, 2 * 1364 + 40 - 100, 1, 1000 + 1264 + 1364 + 40},
        UntilIrqCase{true, true, 10, 2, 3, 0, 261 * 1364 + 40, 1, 1000 + 1364 + 260 * 1364 + 40},
        UntilIrqCase{true, true, 10, 262, 3, 0, 0, 0, 0},
        // V only.
        UntilIrqCase{false, true, 0, 7, 7, 0, kSnesClocksPerFrame, 1, 1000},
        UntilIrqCase{false, true, 0, 7, 7, 5, kSnesClocksPerFrame - 5, 1, 1000 + 1359 + 261 * 1364},
        UntilIrqCase{false, true, 0, 7, 6, 1000, 364, 1, 1364},
        UntilIrqCase{false, true, 0, 300, 6, 0, 0, 0, 0},
        // Neither.
        UntilIrqCase{false, false, 0, 0, 6, 0, 0, 0, 0}));

TEST_F(BeamTest, UntilIrqIsZeroWhileTheFlagIsSet) {
  enable_irq(true, false, 100, 0);
  // With HTIME 100 the countdown from clock 0 would be 400; a flag already raised overrides it.
  snes_->irqFlag = 1;
  EXPECT_EQ(snes_master_clocks_until_irq(snes_), 0u);
}

TEST_F(BeamTest, BeamHoldFreezesSync) {
  snes_beam_hold(1);
  snes_sync_master_clock(snes_, 5000);
  EXPECT_EQ(snes_->masterClock, 0u);
  // The hold takes no machine and stays until released with 0. The sync made under it is not
  // caught up later, so the target has to be asked for again.
  snes_beam_hold(0);
  snes_sync_master_clock(snes_, 5000);
  EXPECT_EQ(snes_->masterClock, 5000u);
}

// Any hold but 0 holds, whatever of its bits are set, and leaves no room
// for a short advance.
TEST_F(BeamTest, EveryNonZeroHoldHolds) {
  // Some of these have zeros in their low 8 or 16 bits, and would look like no hold if the value
  // were narrowed on the way.
  for (const uint32_t hold : {1u, 2u, 0x100u, 0x10000u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(hold);
    // Read anew on each pass, since the released sync at the end moves the clock on by 5000.
    const uint64_t before = snes_->masterClock;
    snes_beam_hold(hold);
    EXPECT_EQ(snes_count_only_room(snes_), 0u);
    snes_sync_master_clock(snes_, before + 5000);
    EXPECT_EQ(snes_->masterClock, before);
    snes_beam_hold(0);
    EXPECT_GT(snes_count_only_room(snes_), 0u);
    snes_sync_master_clock(snes_, before + 5000);
    EXPECT_EQ(snes_->masterClock, before + 5000);
  }
}

struct CatchupCase {
  double owed;
  uint64_t run;
  double left;
};

class CatchupTable : public BeamTest, public ::testing::WithParamInterface<CatchupCase> {};

// The statistics are running totals that other tests add to, so the change is compared and not the
// value. The amount left is checked both as returned and as stored in apuOwed.
TEST_P(CatchupTable, RunsWholeClocksUpToTenThousand) {
  const CatchupCase c = GetParam();
  snes_->apuOwed = c.owed;
  const uint64_t before = snes_->apu->apuCycle;
  uint64_t calls0, clocks0, calls1, clocks1;
  snes_catchup_stats(&calls0, &clocks0);
  RtlApuLock();
  const double left = snes_catchupApu(snes_);
  RtlApuUnlock();
  EXPECT_DOUBLE_EQ(left, c.left);
  EXPECT_DOUBLE_EQ(snes_->apuOwed, c.left);
  EXPECT_EQ(snes_->apu->apuCycle - before, c.run);
  snes_catchup_stats(&calls1, &clocks1);
  EXPECT_EQ(calls1 - calls0, 1u);
  EXPECT_EQ(clocks1 - clocks0, c.run);
}

// A debt over 10000 runs 10000 clocks and the rest is dropped, fraction included: 25000 leaves 0,
// not 15000. Below the limit the fraction is kept for the next call, so 7.25 runs 7 and leaves
// 0.25. A negative debt is cleared without running.
INSTANTIATE_TEST_SUITE_P(Cases, CatchupTable,
                         ::testing::Values(CatchupCase{10000.7, 10000, 0.0}, CatchupCase{25000.0, 10000, 0.0},
                                           CatchupCase{9999.5, 9999, 0.5}, CatchupCase{0.9, 0, 0.9},
                                           CatchupCase{0.0, 0, 0.0}, CatchupCase{7.25, 7, 0.25},
                                           CatchupCase{-3.5, 0, 0.0}));

// Less than one owed clock runs no clock, but the timer clocks the unit has
// not counted yet are counted, as a run of no clocks counts them.
TEST_F(BeamTest, CatchUpOfNoWholeClockStillCountsTheTimersLag) {
  Apu *apu = snes_->apu;
  // Each timer gets its own target and prescaler, so that mixing them up would show.
  for (int t = 0; t < 3; t++) {
    apu->timers[t].enabled = 1;
    apu->timers[t].target = (uint8_t)(3 + t);
    apu->timers[t].prescaler = (uint8_t)(5 * t);
  }
  ApuTimer start[3], counted[3];
  memcpy(start, apu->timers, sizeof start);
  const uint64_t cycle = apu->apuCycle;
  RtlApuLock();
  apu->timerLag = 1000;
  // Makes the reference: what a run of no clocks does with a lag of 1000.
  apu_cycles(apu, 0);
  memcpy(counted, apu->timers, sizeof counted);
  // If the lag changed nothing, the last comparison would pass without proving anything.
  ASSERT_NE(memcmp(start, counted, sizeof start), 0) << "the lag moves the timers";
  // Both the timers and the lag go back to their starting values, as the reference run has used
  // them up.
  memcpy(apu->timers, start, sizeof start);
  apu->timerLag = 1000;
  snes_->apuOwed = 0.5;
  EXPECT_DOUBLE_EQ(snes_catchupApu(snes_), 0.5);
  RtlApuUnlock();
  EXPECT_EQ(apu->timerLag, 0u);
  EXPECT_EQ(apu->apuCycle, cycle);
  EXPECT_EQ(memcmp(apu->timers, counted, sizeof counted), 0);
}

// The fields are first moved off their reset values, so that each check can tell a restored field
// from an untouched one.
TEST_F(BeamTest, ResetRestoresTheMachineStateButKeepsTheClock) {
  snes_->masterClock = 12345;
  snes_->hdmaBeamOff = 1;
  snes_->irqFiredCount = 9;
  snes_writeReg(snes_, 0x4202, 3);
  snes_writeReg(snes_, 0x4203, 4);
  place(100, 100);
  wram_[5] = 0xAA;
  snes_reset(snes_, false);
  EXPECT_EQ(wram_[5], 0xAA);  // soft reset keeps work RAM
  EXPECT_EQ(snes_->masterClock, 12345u);
  EXPECT_EQ(snes_->hdmaBeamOff, 1);
  EXPECT_EQ(snes_->irqFiredCount, 9u);
  EXPECT_EQ(snes_->beamLine, 0);
  EXPECT_EQ(snes_->beamClock, 0);
  // 0x1FF is 511, beyond both the last H position and the last line, so a timer turned on after
  // reset does not fire until it is given a position.
  EXPECT_EQ(snes_->htime, 0x1FF);
  EXPECT_EQ(snes_->vtime, 0x1FF);
  EXPECT_EQ(snes_->mulA, 0xFF);
  // The results fit the reset operands: 0xFF * 0xFF is 0xFE01, and 0xFFFF / 0xFF is 0x0101. The 3
  // * 4 written above is gone.
  EXPECT_EQ(snes_->mulResult, 0xFE01);
  EXPECT_EQ(snes_->dividend, 0xFFFF);
  EXPECT_EQ(snes_->divResult, 0x0101);
  EXPECT_EQ(snes_->cpuRegs->S, 0x0100);
  EXPECT_EQ(snes_->cpuRegs->e, 1);
  EXPECT_EQ(dma_read(snes_->dma, 0x4300), 0xFF);
  // The hard form also clears work RAM, which the soft one left alone.
  snes_reset(snes_, true);
  EXPECT_EQ(wram_[5], 0x00);
}

}  // namespace

// The interpreter core on a flat bus: life cycle, flag packing, snapshot
// block, effective addresses, ALU results, bus access order and the word
// callback contract.
//
// Sections, in file order: Life cycle; Flags; Snapshot block; Effective
// addresses; Word callbacks; Arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "flat_bus.h"
#include "platform/state_stream.h"
#include "snes/interp816.h"

namespace {

// ---------------------------------------------------------------------------
// Life cycle.

TEST(Interp816Life, InitStoresCallbacksAndTurnsBrkReportOn) {
  FlatBus bus;
  Interp816 *c = interp816_init(&bus, flat_read, flat_write);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->user, &bus);
  EXPECT_EQ(c->read, flat_read);
  EXPECT_EQ(c->write, flat_write);
  EXPECT_EQ(c->read_word, nullptr);
  EXPECT_EQ(c->write_word, nullptr);
  EXPECT_EQ(c->brk_report, 1);
  EXPECT_EQ(c->stopped, 0);
  EXPECT_EQ(c->nmi_pending, 0);
  interp816_free(c);
}

TEST(Interp816Life, ResetLoadsVectorWithTwoByteReadsAndKeepsBrkSwitch) {
  CoreOnBus t;
  t.install_words();
  t.bus.put(0x00FFFC, {0x23, 0x81});
  Interp816 &c = t.core;
  c.A = 0x1234, c.X = 0x55, c.Y = 0x66, c.S = 0x1FF0, c.D = 0x3000, c.PB = 5, c.DB = 6;
  c.c_flag = c.z_flag = c.v_flag = c.n_flag = c.d_flag = 1;
  c.e_flag = c.m_flag = c.x_flag = c.i_flag = 0;
  c.irq_line = c.nmi_pending = c.waiting = c.stopped = 1;
  c.step_cycles = 9;
  c.brk_report = 0;
  t.bus.logging = true;
  interp816_reset(&c);
  ASSERT_EQ(t.bus.log.size(), 2u);
  EXPECT_EQ(t.bus.log[0], (BusAccess{'r', 0x00FFFC, 0, 0x23, false}));
  EXPECT_EQ(t.bus.log[1], (BusAccess{'r', 0x00FFFD, 0, 0x81, false}));
  EXPECT_EQ(c.PC, 0x8123);
  EXPECT_EQ(c.A, 0);
  EXPECT_EQ(c.X, 0);
  EXPECT_EQ(c.Y, 0);
  EXPECT_EQ(c.S, 0x0100);
  EXPECT_EQ(c.D, 0);
  EXPECT_EQ(c.PB, 0);
  EXPECT_EQ(c.DB, 0);
  EXPECT_EQ(interp816_getFlags(&c), 0x34);  // M X I
  EXPECT_EQ(c.e_flag, 1);
  EXPECT_EQ(c.irq_line + c.nmi_pending + c.waiting + c.stopped + c.step_cycles, 0);
  EXPECT_EQ(c.brk_report, 0);
}

TEST(Interp816Life, BrkSwitchSetterIgnoresNull) {
  interp816_set_brk_hook_enabled(nullptr, true);
  CoreOnBus t;
  interp816_set_brk_hook_enabled(&t.core, true);
  EXPECT_EQ(t.core.brk_report, 1);
  interp816_set_brk_hook_enabled(&t.core, false);
  EXPECT_EQ(t.core.brk_report, 0);
}

// ---------------------------------------------------------------------------
// Flags.

TEST(Interp816Flags, PackingOrderIsNVMXDIZC) {
  struct Row {
    int n, v, m, x, d, i, z, c;
    uint8_t p;
  };
  const Row rows[] = {
      {1, 0, 0, 0, 0, 0, 0, 0, 0x80}, {0, 1, 0, 0, 0, 0, 0, 0, 0x40},
      {0, 0, 1, 0, 0, 0, 0, 0, 0x20}, {0, 0, 0, 1, 0, 0, 0, 0, 0x10},
      {0, 0, 0, 0, 1, 0, 0, 0, 0x08}, {0, 0, 0, 0, 0, 1, 0, 0, 0x04},
      {0, 0, 0, 0, 0, 0, 1, 0, 0x02}, {0, 0, 0, 0, 0, 0, 0, 1, 0x01},
      {1, 1, 1, 1, 1, 1, 1, 1, 0xFF}, {0, 0, 0, 0, 0, 0, 0, 0, 0x00},
  };
  for (const Row &r : rows) {
    CoreOnBus t;
    Interp816 &c = t.core;
    c.n_flag = r.n, c.v_flag = r.v, c.m_flag = r.m, c.x_flag = r.x;
    c.d_flag = r.d, c.i_flag = r.i, c.z_flag = r.z, c.c_flag = r.c;
    c.e_flag = 1;  // E is never packed
    EXPECT_EQ(interp816_getFlags(&c), r.p);
  }
}

TEST(Interp816Flags, SetFlagsAppliesWidthRule) {
  struct Row {
    const char *name;
    uint8_t e;
    uint8_t p;
    uint16_t s, x, y;
    uint8_t want_m, want_x;
    uint16_t want_s, want_x_reg, want_y_reg;
  };
  const Row rows[] = {
      {"emulation with p=0 keeps 8-bit and page 1", 1, 0x00, 0x1FF0, 0x12, 0x34, 1, 1, 0x01F0, 0x12,
       0x34},
      {"emulation with p=$FF", 1, 0xFF, 0x0042, 0x12, 0x34, 1, 1, 0x0142, 0x12, 0x34},
      {"native 16-bit index keeps high bytes", 0, 0x00, 0x1FF0, 0x1234, 0xABCD, 0, 0, 0x1FF0,
       0x1234, 0xABCD},
      {"native X=1 clears high bytes", 0, 0x10, 0x1FF0, 0x1234, 0xABCD, 0, 1, 0x1FF0, 0x0034,
       0x00CD},
      {"native M=1 only", 0, 0x20, 0x1FF0, 0x1234, 0xABCD, 1, 0, 0x1FF0, 0x1234, 0xABCD},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    CoreOnBus t;
    Interp816 &c = t.core;
    c.e_flag = r.e;
    c.S = r.s, c.X = r.x, c.Y = r.y;
    interp816_setFlags(&c, r.p);
    EXPECT_EQ(c.m_flag, r.want_m);
    EXPECT_EQ(c.x_flag, r.want_x);
    EXPECT_EQ(c.S, r.want_s);
    EXPECT_EQ(c.X, r.want_x_reg);
    EXPECT_EQ(c.Y, r.want_y_reg);
    // The other flags unpack as given.
    EXPECT_EQ(c.n_flag, r.p >> 7);
    EXPECT_EQ(c.v_flag, (r.p >> 6) & 1);
    EXPECT_EQ(c.d_flag, (r.p >> 3) & 1);
    EXPECT_EQ(c.i_flag, (r.p >> 2) & 1);
    EXPECT_EQ(c.z_flag, (r.p >> 1) & 1);
    EXPECT_EQ(c.c_flag, r.p & 1);
  }
}

// ---------------------------------------------------------------------------
// Snapshot block.

void fill_distinct(Interp816 &c) {
  c.A = 0x1122, c.X = 0x3344, c.Y = 0x5566, c.S = 0x7788, c.PC = 0x99AA, c.D = 0xBBCC;
  c.PB = 0xDD, c.DB = 0xEE;
  c.c_flag = 1, c.z_flag = 0, c.v_flag = 1, c.n_flag = 0, c.i_flag = 1, c.d_flag = 1;
  c.x_flag = 0, c.m_flag = 1, c.e_flag = 0;
  c.irq_line = 1, c.nmi_pending = 0, c.waiting = 1, c.stopped = 0, c.brk_report = 1;
  c.step_cycles = 77;
}

TEST(Interp816State, BlockLayoutRoundTripsByteForByte) {
  CoreOnBus a;
  fill_distinct(a.core);
  uint8_t buf[64];
  memset(buf, 0xA5, sizeof(buf));
  RtlStateStream w = rtl_stream_memory_writer(buf, sizeof(buf));
  interp816_saveload(&a.core, &w);
  ASSERT_FALSE(w.failed);
  ASSERT_EQ(w.position, 28u);
  const uint8_t want[28] = {0x22, 0x11, 0x44, 0x33, 0x66, 0x55, 0x88, 0x77, 0xAA, 0x99,
                            0xCC, 0xBB, 0xDD, 0xEE, 1,    0,    1,    0,    1,    1,
                            0,    1,    0,    1,    0,    1,    0,    1};
  EXPECT_EQ(0, memcmp(buf, want, 28));
  EXPECT_EQ(buf[28], 0xA5);  // nothing beyond the block

  CoreOnBus b;
  b.core.step_cycles = 5;
  RtlStateStream r = rtl_stream_memory_reader(buf, 28);
  interp816_saveload(&b.core, &r);
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(r.position, 28u);
  EXPECT_EQ(b.core.user, &b.bus);  // callbacks and user pointer untouched
  EXPECT_EQ(b.core.read, flat_read);
  EXPECT_EQ(b.core.step_cycles, 5);  // not part of the block

  uint8_t again[28];
  RtlStateStream w2 = rtl_stream_memory_writer(again, sizeof(again));
  interp816_saveload(&b.core, &w2);
  ASSERT_FALSE(w2.failed);
  EXPECT_EQ(0, memcmp(buf, again, 28));

  RtlStateStream counter = rtl_stream_counter();
  interp816_saveload(&b.core, &counter);
  EXPECT_EQ(counter.position, (uint64_t)kInterp816StateSize);
}

TEST(Interp816State, ShortStreamFailsAndLeavesCoreUntouched) {
  CoreOnBus a;
  fill_distinct(a.core);
  uint8_t buf[28];
  RtlStateStream w = rtl_stream_memory_writer(buf, sizeof(buf));
  interp816_saveload(&a.core, &w);
  ASSERT_FALSE(w.failed);

  for (uint64_t len : {0ull, 1ull, 14ull, 27ull}) {
    SCOPED_TRACE(len);
    CoreOnBus b;
    b.core.A = 0xFEED;
    b.core.e_flag = 1, b.core.m_flag = 1, b.core.x_flag = 1;
    RtlStateStream r = rtl_stream_memory_reader(buf, len);
    interp816_saveload(&b.core, &r);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(b.core.A, 0xFEED);
    EXPECT_EQ(b.core.e_flag, 1);
    EXPECT_EQ(b.core.PC, 0);
  }
  // A writer without room fails too.
  uint8_t small[10];
  RtlStateStream ws = rtl_stream_memory_writer(small, sizeof(small));
  interp816_saveload(&a.core, &ws);
  EXPECT_TRUE(ws.failed);
}

TEST(Interp816State, StoppedCoreRestoresStopped) {
  CoreOnBus a;
  a.native();
  a.code({0xDB});  // STP
  a.step();
  ASSERT_EQ(a.core.stopped, 1);
  uint8_t buf[28];
  RtlStateStream w = rtl_stream_memory_writer(buf, sizeof(buf));
  interp816_saveload(&a.core, &w);

  CoreOnBus b;
  b.code({0xE8});  // INX at $0000, which a running core would execute
  RtlStateStream r = rtl_stream_memory_reader(buf, sizeof(buf));
  interp816_saveload(&b.core, &r);
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(b.core.stopped, 1);
  uint16_t pc = b.core.PC;
  b.core.nmi_pending = 1;
  EXPECT_EQ(b.step(), 1);
  EXPECT_EQ(b.core.PC, pc);
  EXPECT_EQ(b.core.nmi_pending, 1);
}

TEST(Interp816State, BlocksNoCoreCanProduceFailTheLoad) {
  struct Row {
    const char *name;
    int offset;
    uint8_t value;
  };
  const Row rows[] = {
      {"carry byte 2", 14, 2},          {"emulation byte $FF", 22, 0xFF},
      {"stopped byte 7", 26, 7},        {"BRK switch byte 2", 27, 2},
      {"emulation with 16-bit A", 21, 0},  // block below has E = 1
      {"8-bit index with X high byte", 3, 0x12},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    CoreOnBus a;
    a.emulation(0x8000);
    a.core.X = 0x12, a.core.Y = 0x34;
    uint8_t buf[28];
    RtlStateStream w = rtl_stream_memory_writer(buf, sizeof(buf));
    interp816_saveload(&a.core, &w);
    ASSERT_FALSE(w.failed);
    buf[row.offset] = row.value;

    CoreOnBus b;
    b.core.A = 0xBEEF;
    RtlStateStream r = rtl_stream_memory_reader(buf, sizeof(buf));
    interp816_saveload(&b.core, &r);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(b.core.A, 0xBEEF);
    EXPECT_EQ(b.core.PC, 0);
  }
}

// ---------------------------------------------------------------------------
// Effective addresses: the data bytes a 16-bit (or, in emulation mode, 8-bit)
// load touches. Without word callbacks these are the last byte reads.

struct AddrCase {
  const char *name;
  std::vector<uint8_t> code;
  void (*setup)(CoreOnBus &);
  uint32_t lo;
  int64_t hi;  // -1: an 8-bit access
};

TEST(Interp816Addressing, EffectiveAddressTable) {
  const AddrCase rows[] = {
      {"abs at DB:$FFFF reads the high byte in DB+1", {0xAD, 0xFF, 0xFF},
       [](CoreOnBus &t) { t.core.DB = 0x12; }, 0x12FFFF, 0x130000},
      {"dp offset $FF with D=$FF00 wraps to $000000", {0xA5, 0xFF},
       [](CoreOnBus &t) { t.core.D = 0xFF00; }, 0x00FFFF, 0x000000},
      {"dp,X wraps at 64 KiB", {0xB5, 0x20},
       [](CoreOnBus &t) { t.core.D = 0xFFF0, t.core.X = 0x0030; }, 0x000040, 0x000041},
      {"dp,X in emulation mode leaves the page", {0xB5, 0x10},
       [](CoreOnBus &t) {
         t.emulation();
         t.core.D = 0x0100, t.core.X = 0xF8;
       },
       0x000208, -1},
      {"dp,Y through LDX", {0xB6, 0x90},
       [](CoreOnBus &t) { t.core.D = 0xFF00, t.core.Y = 0x0180; }, 0x000110, 0x000111},
      {"sr,S wraps in bank 0", {0xA3, 0x05}, [](CoreOnBus &t) { t.core.S = 0xFFFD; }, 0x000002,
       0x000003},
      {"long", {0xAF, 0xFF, 0xFF, 0x12}, nullptr, 0x12FFFF, 0x130000},
      {"long,X wraps at 24 bits", {0xBF, 0xFF, 0xFF, 0xFF},
       [](CoreOnBus &t) { t.core.X = 0x0001; }, 0x000000, 0x000001},
      {"abs,X enters bank DB+1", {0xBD, 0xF0, 0xFF},
       [](CoreOnBus &t) { t.core.DB = 0x7E, t.core.X = 0x0020; }, 0x7F0010, 0x7F0011},
      {"abs,Y", {0xB9, 0x00, 0x80}, [](CoreOnBus &t) { t.core.DB = 0x01, t.core.Y = 0x0005; },
       0x018005, 0x018006},
      {"(dp) pointer $FFFF gives a high byte in DB+1", {0xB2, 0x10},
       [](CoreOnBus &t) {
         t.core.DB = 0x05;
         t.bus.put16(0x000010, 0xFFFF);
       },
       0x05FFFF, 0x060000},
      {"(dp) pointer bytes wrap in bank 0", {0xB2, 0xFF},
       [](CoreOnBus &t) {
         t.core.D = 0xFF00, t.core.DB = 0x02;
         t.bus.at(0x00FFFF) = 0x34;
         t.bus.at(0x000000) = 0x12;
       },
       0x021234, 0x021235},
      {"(dp,X)", {0xA1, 0x10},
       [](CoreOnBus &t) {
         t.core.D = 0x0100, t.core.X = 0x0010, t.core.DB = 0x03;
         t.bus.put16(0x000120, 0x4000);
       },
       0x034000, 0x034001},
      {"(dp),Y crosses into the next bank", {0xB1, 0x20},
       [](CoreOnBus &t) {
         t.core.DB = 0x7E, t.core.Y = 0x0020;
         t.bus.put16(0x000020, 0xFFF0);
       },
       0x7F0010, 0x7F0011},
      {"[dp]", {0xA7, 0x30}, [](CoreOnBus &t) { t.bus.put(0x000030, {0x00, 0x90, 0x7F}); },
       0x7F9000, 0x7F9001},
      {"[dp],Y wraps at 24 bits", {0xB7, 0x30},
       [](CoreOnBus &t) {
         t.core.Y = 0x0003;
         t.bus.put(0x000030, {0xFE, 0xFF, 0xFF});
       },
       0x000001, 0x000002},
      {"(sr,S),Y", {0xB3, 0x02},
       [](CoreOnBus &t) {
         t.core.S = 0x1FF0, t.core.Y = 0x0001, t.core.DB = 0x10;
         t.bus.put16(0x001FF2, 0xFFFF);
       },
       0x110000, 0x110001},
  };
  for (const AddrCase &row : rows) {
    SCOPED_TRACE(row.name);
    CoreOnBus t;
    t.native();
    t.core.m_flag = 0;
    t.core.x_flag = 0;
    if (row.setup)
      row.setup(t);
    t.code({});
    t.bus.put((uint32_t)t.core.PB << 16 | t.core.PC, row.code);
    // Mark the data so the loaded value shows which bytes were read.
    t.bus.at(row.lo) = 0x5A;
    if (row.hi >= 0)
      t.bus.at((uint32_t)row.hi) = 0xC3;
    t.bus.logging = true;
    t.step();
    std::vector<BusAccess> reads;
    for (const BusAccess &a : t.bus.log)
      if (a.kind == 'r')
        reads.push_back(a);
    if (row.hi >= 0) {
      ASSERT_GE(reads.size(), 2u);
      EXPECT_EQ(reads[reads.size() - 2].lo, row.lo);
      EXPECT_EQ(reads.back().lo, (uint32_t)row.hi);
      uint16_t loaded = row.code[0] == 0xB6 ? t.core.X : t.core.A;
      EXPECT_EQ(loaded, 0xC35A);
    } else {
      ASSERT_GE(reads.size(), 1u);
      EXPECT_EQ(reads.back().lo, row.lo);
      EXPECT_EQ(t.core.A & 0xFF, 0x5A);
    }
    EXPECT_EQ(t.bus.out_of_range, 0);
  }
}

TEST(Interp816Addressing, IndirectJumpsReadTheirTargetsInTheRightBank) {
  struct Row {
    const char *name;
    std::vector<uint8_t> code;
    uint16_t x;
    uint32_t ptr;  // where the target bytes sit
    std::vector<uint8_t> target;
    uint8_t want_pb;
    uint16_t want_pc;
  };
  const Row rows[] = {
      {"JMP (abs) reads bank 0", {0x6C, 0x00, 0x12}, 0, 0x001200, {0x34, 0x92}, 0x05, 0x9234},
      {"JMP (abs) pointer wraps in bank 0", {0x6C, 0xFF, 0xFF}, 0, 0x00FFFF, {0x78, 0x00}, 0x05,
       0xB078},  // high byte comes from $00:0000, set below
      {"JMP (abs,X) reads bank PB with 16-bit wrap", {0x7C, 0xFF, 0xFF}, 0x0002, 0x050001,
       {0x11, 0xA2}, 0x05, 0xA211},
      {"JML [abs] reads a 24-bit target in bank 0", {0xDC, 0x00, 0x13}, 0, 0x001300,
       {0x00, 0x90, 0x7E}, 0x7E, 0x9000},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    CoreOnBus t;
    t.native();
    t.core.x_flag = 0;
    t.core.PB = 0x05;
    t.core.X = row.x;
    t.bus.put(0x058000, row.code);
    t.bus.put(row.ptr, row.target);
    if (row.ptr == 0x00FFFF)
      t.bus.at(0x000000) = 0xB0;
    t.step();
    EXPECT_EQ(t.core.PB, row.want_pb);
    EXPECT_EQ(t.core.PC, row.want_pc);
  }
}

// ---------------------------------------------------------------------------
// Word callbacks.

TEST(Interp816Bus, WordCallbacksCarryDataAndPointersButNeverOpcodes) {
  CoreOnBus t;
  t.install_words();
  t.native();
  t.core.m_flag = 0;
  t.core.DB = 0x7E;
  t.bus.put(0x000040, {0x00, 0x20, 0x7F});  // [dp] pointer $7F:2000
  t.bus.put16(0x7F2000, 0xBEEF);
  t.code({0xA7, 0x40});  // LDA [$40]
  t.bus.logging = true;
  t.step();
  EXPECT_EQ(t.core.A, 0xBEEF);
  const std::vector<BusAccess> want = {
      {'r', 0x008000, 0, 0xA7, false},      // opcode
      {'r', 0x008001, 0, 0x40, false},      // operand
      {'R', 0x000040, 0x000041, 0x2000, false},  // pointer low word
      {'r', 0x000042, 0, 0x7F, false},      // pointer bank byte
      {'R', 0x7F2000, 0x7F2001, 0xBEEF, false},  // data
  };
  EXPECT_EQ(t.bus.log, want);
}

TEST(Interp816Bus, DeclinedWordAccessFallsBackToBytesLowThenHigh) {
  CoreOnBus t;
  t.install_words();
  t.bus.accept_words = false;
  t.native();
  t.core.m_flag = 0;
  t.bus.put16(0x001234, 0x4321);
  t.code({0xAD, 0x34, 0x12});  // LDA $1234
  t.bus.logging = true;
  t.step();
  EXPECT_EQ(t.core.A, 0x4321);
  ASSERT_EQ(t.bus.log.size(), 5u);
  EXPECT_EQ(t.bus.log[3], (BusAccess{'r', 0x001234, 0, 0x21, false}));
  EXPECT_EQ(t.bus.log[4], (BusAccess{'r', 0x001235, 0, 0x43, false}));
}

// 16-bit stores write low then high; read-modify-writes high then low. With a
// word-write callback the order travels as its high_first argument.
TEST(Interp816Bus, SixteenBitWriteOrder) {
  struct Row {
    const char *name;
    uint8_t opcode;
    bool words;
    bool accept;
    std::vector<BusAccess> want;
  };
  const Row rows[] = {
      {"STA bytes", 0x8D, false, false,
       {{'w', 0x001000, 0, 0x34, false}, {'w', 0x001001, 0, 0x12, false}}},
      {"ROL bytes", 0x2E, false, false,
       {{'w', 0x001001, 0, 0x00, false}, {'w', 0x001000, 0, 0x02, false}}},
      {"STA word", 0x8D, true, true, {{'W', 0x001000, 0x001001, 0x1234, false}}},
      {"ROL word", 0x2E, true, true, {{'W', 0x001000, 0x001001, 0x0002, true}}},
      {"ROL declined", 0x2E, true, false,
       {{'w', 0x001001, 0, 0x00, false}, {'w', 0x001000, 0, 0x02, false}}},
      {"STA declined", 0x8D, true, false,
       {{'w', 0x001000, 0, 0x34, false}, {'w', 0x001001, 0, 0x12, false}}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    CoreOnBus t;
    if (row.words)
      t.install_words();
    t.bus.accept_words = row.accept;
    t.native();
    t.core.m_flag = 0;
    t.core.A = 0x1234;
    t.bus.put16(0x001000, 0x0001);
    t.code({row.opcode, 0x00, 0x10});
    t.bus.logging = true;
    t.step();
    EXPECT_EQ(t.bus.writes(), row.want);
  }
}

// ---------------------------------------------------------------------------
// Arithmetic.

struct AluCase {
  uint16_t a;
  uint16_t v;
  uint8_t c_in, d;
  uint16_t want;
  uint8_t c, v_out, n, z;
};

void run_alu(uint8_t opcode, bool wide, const AluCase &r) {
  CoreOnBus t;
  t.native();
  t.core.m_flag = wide ? 0 : 1;
  t.core.A = r.a;
  t.core.c_flag = r.c_in;
  t.core.d_flag = r.d;
  if (wide)
    t.code({opcode, (uint8_t)r.v, (uint8_t)(r.v >> 8)});
  else
    t.code({opcode, (uint8_t)r.v});
  t.step();
  EXPECT_EQ(t.core.A, r.want);
  EXPECT_EQ(t.core.c_flag, r.c);
  EXPECT_EQ(t.core.v_flag, r.v_out);
  EXPECT_EQ(t.core.n_flag, r.n);
  EXPECT_EQ(t.core.z_flag, r.z);
}

TEST(Interp816Alu, Adc8) {
  // B (the high byte of A) is $AB in every row and must survive.
  const AluCase rows[] = {
      {0xAB01, 0x01, 0, 0, 0xAB02, 0, 0, 0, 0}, {0xAB7F, 0x01, 0, 0, 0xAB80, 0, 1, 1, 0},
      {0xABFF, 0x01, 0, 0, 0xAB00, 1, 0, 0, 1}, {0xAB80, 0x80, 0, 0, 0xAB00, 1, 1, 0, 1},
      {0xABFE, 0x01, 1, 0, 0xAB00, 1, 0, 0, 1},
      // Decimal.
      {0xAB99, 0x01, 0, 1, 0xAB00, 1, 0, 0, 1}, {0xAB58, 0x46, 1, 1, 0xAB05, 1, 1, 0, 0},
      {0xAB09, 0x01, 0, 1, 0xAB10, 0, 0, 0, 0}, {0xAB12, 0x34, 0, 1, 0xAB46, 0, 0, 0, 0},
      {0xAB50, 0x50, 0, 1, 0xAB00, 1, 1, 0, 1}, {0xAB79, 0x00, 1, 1, 0xAB80, 0, 1, 1, 0},
  };
  for (const AluCase &r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.a << " + " << r.v << " c" << (int)r.c_in
                                    << " d" << (int)r.d);
    run_alu(0x69, false, r);
  }
}

TEST(Interp816Alu, Sbc8) {
  const AluCase rows[] = {
      {0xAB05, 0x03, 1, 0, 0xAB02, 1, 0, 0, 0}, {0xAB00, 0x01, 1, 0, 0xABFF, 0, 0, 1, 0},
      {0xAB80, 0x01, 1, 0, 0xAB7F, 1, 1, 0, 0}, {0xAB05, 0x05, 0, 0, 0xABFF, 0, 0, 1, 0},
      // Decimal.
      {0xAB00, 0x01, 1, 1, 0xAB99, 0, 0, 1, 0}, {0xAB46, 0x12, 1, 1, 0xAB34, 1, 0, 0, 0},
      {0xAB10, 0x01, 1, 1, 0xAB09, 1, 0, 0, 0}, {0xAB20, 0x10, 0, 1, 0xAB09, 1, 0, 0, 0},
      {0xAB50, 0x50, 1, 1, 0xAB00, 1, 0, 0, 1},
  };
  for (const AluCase &r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.a << " - " << r.v << " c" << (int)r.c_in
                                    << " d" << (int)r.d);
    run_alu(0xE9, false, r);
  }
}

TEST(Interp816Alu, Adc16AndSbc16) {
  const AluCase adc[] = {
      {0x1234, 0x1111, 0, 0, 0x2345, 0, 0, 0, 0}, {0xFFFF, 0x0001, 0, 0, 0x0000, 1, 0, 0, 1},
      {0x7FFF, 0x0001, 0, 0, 0x8000, 0, 1, 1, 0},
      {0x9999, 0x0001, 0, 1, 0x0000, 1, 0, 0, 1}, {0x1234, 0x4321, 0, 1, 0x5555, 0, 0, 0, 0},
      {0x0999, 0x0001, 0, 1, 0x1000, 0, 0, 0, 0}, {0x5000, 0x5000, 0, 1, 0x0000, 1, 1, 0, 1},
  };
  for (const AluCase &r : adc) {
    SCOPED_TRACE(testing::Message() << "ADC " << std::hex << r.a << " + " << r.v);
    run_alu(0x69, true, r);
  }
  const AluCase sbc[] = {
      {0x0000, 0x0001, 1, 0, 0xFFFF, 0, 0, 1, 0}, {0x8000, 0x0001, 1, 0, 0x7FFF, 1, 1, 0, 0},
      {0x1000, 0x0001, 1, 1, 0x0999, 1, 0, 0, 0}, {0x0000, 0x0001, 1, 1, 0x9999, 0, 0, 1, 0},
      {0x5555, 0x1234, 1, 1, 0x4321, 1, 0, 0, 0},
  };
  for (const AluCase &r : sbc) {
    SCOPED_TRACE(testing::Message() << "SBC " << std::hex << r.a << " - " << r.v);
    run_alu(0xE9, true, r);
  }
}

TEST(Interp816Alu, Compares) {
  struct Row {
    const char *name;
    uint8_t opcode;
    bool wide;
    uint16_t reg, v;
    uint8_t c, z, n;
  };
  const Row rows[] = {
      {"CMP equal", 0xC9, false, 0x40, 0x40, 1, 1, 0},
      {"CMP below", 0xC9, false, 0x40, 0x41, 0, 0, 1},
      {"CMP 0 vs $FF", 0xC9, false, 0x00, 0xFF, 0, 0, 0},
      {"CMP 16 above", 0xC9, true, 0x8000, 0x0001, 1, 0, 0},
      {"CMP 16 below", 0xC9, true, 0x0001, 0x0002, 0, 0, 1},
      {"CPX 8", 0xE0, false, 0x10, 0x20, 0, 0, 1},
      {"CPX 16 equal", 0xE0, true, 0x1234, 0x1234, 1, 1, 0},
      {"CPY 8 above", 0xC0, false, 0x90, 0x10, 1, 0, 1},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    CoreOnBus t;
    t.native();
    if (r.opcode == 0xC9) {
      t.core.m_flag = r.wide ? 0 : 1;
      t.core.A = r.reg;
    } else {
      t.core.x_flag = r.wide ? 0 : 1;
      (r.opcode == 0xE0 ? t.core.X : t.core.Y) = r.reg;
    }
    if (r.wide)
      t.code({r.opcode, (uint8_t)r.v, (uint8_t)(r.v >> 8)});
    else
      t.code({r.opcode, (uint8_t)r.v});
    t.step();
    EXPECT_EQ(t.core.c_flag, r.c);
    EXPECT_EQ(t.core.z_flag, r.z);
    EXPECT_EQ(t.core.n_flag, r.n);
    EXPECT_EQ(t.core.PC, r.wide ? 0x8003 : 0x8002);
  }
}

TEST(Interp816Alu, LogicAndBit) {
  struct Row {
    const char *name;
    std::vector<uint8_t> code;
    uint8_t m;
    uint16_t a;
    uint16_t mem;  // at $00:0010
    uint16_t want_a;
    uint8_t n, v, z;
  };
  // V starts at 1 and N at 1 in every row so BIT # shows it leaves them.
  const Row rows[] = {
      {"AND # keeps B", {0x29, 0x0F}, 1, 0xAB3C, 0, 0xAB0C, 0, 1, 0},
      {"ORA dp", {0x05, 0x10}, 1, 0xAB01, 0x80, 0xAB81, 1, 1, 0},
      {"EOR # to zero", {0x49, 0xFF}, 1, 0x12FF, 0, 0x1200, 0, 1, 1},
      {"AND 16", {0x29, 0x00, 0xFF}, 0, 0x8F0F, 0, 0x8F00, 1, 1, 0},
      {"BIT dp copies bits 7 and 6", {0x24, 0x10}, 1, 0x0001, 0x0040, 0x0001, 0, 1, 1},
      {"BIT dp 16 copies bits 15 and 14", {0x24, 0x10}, 0, 0x0001, 0x8001, 0x0001, 1, 0, 0},
      {"BIT # sets only Z", {0x89, 0x00}, 1, 0x00FF, 0, 0x00FF, 1, 1, 1},
      {"BIT # 16", {0x89, 0x00, 0x01}, 0, 0x0100, 0, 0x0100, 1, 1, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    CoreOnBus t;
    t.native();
    t.core.m_flag = r.m;
    t.core.A = r.a;
    t.core.n_flag = 1, t.core.v_flag = 1;
    t.bus.put16(0x000010, r.mem);
    t.bus.put(0x008000, r.code);
    t.step();
    EXPECT_EQ(t.core.A, r.want_a);
    EXPECT_EQ(t.core.n_flag, r.n);
    EXPECT_EQ(t.core.v_flag, r.v);
    EXPECT_EQ(t.core.z_flag, r.z);
  }
}

TEST(Interp816Alu, ReadModifyWriteOnMemory) {
  struct Row {
    const char *name;
    uint8_t opcode;  // dp form
    uint8_t m;
    uint16_t a, mem;
    uint8_t c_in;
    uint16_t want_mem;
    uint8_t c, n, z;
  };
  const Row rows[] = {
      {"ASL", 0x06, 1, 0, 0x81, 0, 0x02, 1, 0, 0},
      {"LSR leaves N clear", 0x46, 1, 0, 0xFF, 0, 0x7F, 1, 0, 0},
      {"LSR 16 leaves N clear", 0x46, 0, 0, 0x8001, 0, 0x4000, 1, 0, 0},
      {"ROL shifts carry in", 0x26, 1, 0, 0x80, 1, 0x01, 1, 0, 0},
      {"ROR shifts carry into bit 7", 0x66, 1, 0, 0x01, 1, 0x80, 1, 1, 0},
      {"ROR 16 shifts carry into bit 15", 0x66, 0, 0, 0x0002, 1, 0x8001, 0, 1, 0},
      {"INC wraps and keeps C set", 0xE6, 1, 0, 0xFF, 1, 0x00, 1, 0, 1},
      {"INC keeps C clear", 0xE6, 1, 0, 0x7F, 0, 0x80, 0, 1, 0},
      {"DEC wraps and keeps C clear", 0xC6, 1, 0, 0x00, 0, 0xFF, 0, 1, 0},
      {"DEC 16 keeps C set", 0xC6, 0, 0, 0x0000, 1, 0xFFFF, 1, 1, 0},
      {"TSB sets bits, Z from AND", 0x04, 1, 0x0F, 0xF0, 0, 0xFF, 0, 0, 1},
      {"TRB clears bits", 0x14, 1, 0x0F, 0xFF, 0, 0xF0, 0, 0, 0},
      {"TSB 16", 0x04, 0, 0x8000, 0x8001, 0, 0x8001, 0, 0, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    CoreOnBus t;
    t.native();
    t.core.m_flag = r.m;
    t.core.A = r.a;
    t.core.c_flag = r.c_in;
    t.core.n_flag = 0, t.core.z_flag = 0;
    t.bus.put16(0x000010, r.m ? (uint16_t)(0xEE00 | r.mem) : r.mem);
    t.code({r.opcode, 0x10});
    t.step();
    uint16_t got = r.m ? t.bus.at(0x10) : t.bus.get16(0x10);
    EXPECT_EQ(got, r.want_mem);
    if (r.m) {
      EXPECT_EQ(t.bus.at(0x11), 0xEE);  // 8-bit forms touch one byte
    }
    EXPECT_EQ(t.core.c_flag, r.c);
    if (r.opcode != 0x04 && r.opcode != 0x14) {
      EXPECT_EQ(t.core.n_flag, r.n);
    }
    EXPECT_EQ(t.core.z_flag, r.z);
  }
}

TEST(Interp816Alu, AccumulatorAndIndexSteps) {
  struct Row {
    const char *name;
    uint8_t opcode;
    uint8_t m, x;
    uint16_t a, xr;
    uint8_t c_in;
    uint16_t want_a, want_x;
    uint8_t c, n, z;
  };
  const Row rows[] = {
      {"ASL A 8 keeps B", 0x0A, 1, 1, 0x12C1, 0, 0, 0x1282, 0, 1, 1, 0},
      {"LSR A 16", 0x4A, 0, 1, 0x0001, 0, 0, 0x0000, 0, 1, 0, 1},
      {"ROL A 16", 0x2A, 0, 1, 0x8000, 0, 1, 0x0001, 0, 1, 0, 0},
      {"ROR A 8", 0x6A, 1, 1, 0x3402, 0, 1, 0x3481, 0, 0, 1, 0},
      {"INC A 8 wraps, B kept", 0x1A, 1, 1, 0x12FF, 0, 0, 0x1200, 0, 0, 0, 1},
      {"DEC A 16", 0x3A, 0, 1, 0x0000, 0, 0, 0xFFFF, 0, 0, 1, 0},
      {"INX 8 wraps", 0xE8, 1, 1, 0, 0x00FF, 0, 0, 0x0000, 0, 0, 1},
      {"INX 16", 0xE8, 1, 0, 0, 0x00FF, 0, 0, 0x0100, 0, 0, 0},
      {"DEX 8 wraps", 0xCA, 1, 1, 0, 0x0000, 0, 0, 0x00FF, 0, 1, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    CoreOnBus t;
    t.native();
    t.core.m_flag = r.m, t.core.x_flag = r.x;
    t.core.A = r.a, t.core.X = r.xr;
    t.core.c_flag = r.c_in;
    t.code({r.opcode});
    t.step();
    EXPECT_EQ(t.core.A, r.want_a);
    EXPECT_EQ(t.core.X, r.want_x);
    EXPECT_EQ(t.core.c_flag, r.c);
    EXPECT_EQ(t.core.n_flag, r.n);
    EXPECT_EQ(t.core.z_flag, r.z);
  }
}

TEST(Interp816Alu, LoadsKeepBAndZeroExtendIndexes) {
  CoreOnBus t;
  t.native();
  t.core.A = 0xAB00;
  t.core.X = 0x00;
  t.code({0xA9, 0x80, 0xA2, 0x7F});  // LDA #$80 ; LDX #$7F
  t.step();
  EXPECT_EQ(t.core.A, 0xAB80);
  EXPECT_EQ(t.core.n_flag, 1);
  t.step();
  EXPECT_EQ(t.core.X, 0x007F);
  EXPECT_EQ(t.core.n_flag, 0);
  EXPECT_EQ(t.core.PC, 0x8004);
}

}  // namespace

// The page views: reads the core makes straight from the pages its owner
// shows it must add up, callback by callback, to the reads a core without
// views makes through its callbacks, and change nothing the program computes.
//
// Sections, in file order: The owner and its record of callbacks (Event,
// Owner, ViewRun); Page views against the callbacks (the self-test
// cartridge, page edges, blind pages, a forgotten view, long reads, word
// loads at page and bank edges); Store views (StoreOwner, StoreStepSeen) and
// the stores tried through them.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/record_fields.h"
#include "snes/interp816.h"
#include "support/interp_selftest_expect.h"
#include "support/rom_builder.h"
#include "support/test_files.h"

namespace {

constexpr uint32_t kDoorbell = 0x004000;

// What the owner saw at one callback, or at the end of a step ('s'): the
// reads so far (its own and the view's) and the address of the latest.
struct Event {
  char kind;  // 'r' read, 'w' write, 's' step end
  uint32_t addr;
  uint8_t value;
  uint64_t reads_before;
  uint32_t last_before;
  bool operator==(const Event &o) const {
    return kind == o.kind && addr == o.addr && value == o.value &&
           reads_before == o.reads_before && last_before == o.last_before;
  }
};

std::ostream &operator<<(std::ostream &os, const Event &e) {
  char buf[80];
  snprintf(buf, sizeof(buf), "%c $%06X=%02X after %llu reads, last $%06X", e.kind, e.addr,
           e.value, (unsigned long long)e.reads_before, e.last_before);
  return os << buf;
}

// A flat bus whose owner keeps count the way the program's bridge does: it
// takes the view's reads before each callback and after each step.
struct Owner {
  std::vector<uint8_t> mem = std::vector<uint8_t>(0x1000000, 0);
  Interp816 *core = nullptr;
  uint32_t view_lo = 0, view_hi = 0;  // viewable pages: addresses [lo, hi)
  uint64_t reads = 0;
  uint64_t view_reads = 0;
  uint64_t data_view_reads = 0;
  uint32_t last = 0;
  std::vector<Event> events;
  std::vector<uint32_t> asked;  // the pages the core asked for a view of, in order

  void take() {
    const uint32_t n = core->code_reads + core->data_reads;
    if (!n)
      return;
    reads += n;
    view_reads += n;
    data_view_reads += core->data_reads;
    last = core->view_last;
    const uint32_t end = core->view_last | 0xFFF;
    EXPECT_TRUE(end == core->code_view_end || end == core->data_view_end)
        << "the latest view read is in a view";
    const uint8_t *view = end == core->code_view_end ? core->code_view : core->data_view;
    EXPECT_EQ(core->view_byte, view[core->view_last & 0xFFF])
        << "the latest view read's byte, the one left on the bus";
    core->code_reads = core->data_reads = 0;
  }
  void note(char kind, uint32_t a, uint8_t v) { events.push_back({kind, a, v, reads, last}); }
};

uint8_t owner_read(void *u, uint32_t a) {
  Owner *o = (Owner *)u;
  o->take();
  uint8_t v = o->mem[a & 0xFFFFFF];
  o->note('r', a, v);
  o->reads++;
  o->last = a;
  return v;
}

void owner_write(void *u, uint32_t a, uint8_t v) {
  Owner *o = (Owner *)u;
  o->take();
  o->note('w', a, v);
  o->mem[a & 0xFFFFFF] = v;
  if (a == kDoorbell) {
    if (v == 1)
      o->core->nmi_pending = 1;
    else if (v == 2)
      o->core->irq_line = 1;
    else if (v == 0)
      o->core->irq_line = 0;
  }
}

const uint8_t *owner_page(void *u, uint32_t a) {
  Owner *o = (Owner *)u;
  o->take();
  o->asked.push_back(a | 0xFFF);
  if (a < o->view_lo || a >= o->view_hi)
    return nullptr;
  return &o->mem[a & 0xFFF000];
}

struct ViewRun {
  Owner owner;
  Interp816 core{};
  int steps = 0;
};

// Runs the program at its reset vector until STP or the step limit.
void run(ViewRun &r, bool views, int limit) {
  Owner &o = r.owner;
  o.core = &r.core;
  r.core.user = &o;
  r.core.read = owner_read;
  r.core.write = owner_write;
  if (views)
    r.core.view_page = owner_page;
  interp816_set_brk_hook_enabled(&r.core, false);
  interp816_reset(&r.core);
  o.take();
  while (!r.core.stopped && r.steps < limit) {
    interp816_runOpcode(&r.core);
    o.take();
    o.note('s', r.core.PB << 16 | r.core.PC, 0);
    r.steps++;
  }
}

// The view run's callbacks are the plain run's, less the reads the view
// served; every step ends with the same count and the same latest address.
void expect_same_bus(const ViewRun &plain, const ViewRun &viewed) {
  std::vector<Event> plain_reads, plain_rest, viewed_rest;
  for (const Event &e : plain.owner.events)
    (e.kind == 'r' ? plain_reads : plain_rest).push_back(e);
  for (const Event &e : viewed.owner.events) {
    if (e.kind != 'r') {
      viewed_rest.push_back(e);
      continue;
    }
    ASSERT_LT(e.reads_before, plain_reads.size()) << e;
    EXPECT_EQ(plain_reads[e.reads_before], e);
  }
  ASSERT_EQ(plain_rest.size(), viewed_rest.size());
  for (size_t i = 0; i < plain_rest.size(); i++)
    ASSERT_EQ(plain_rest[i], viewed_rest[i]) << "event " << i;
  EXPECT_EQ(plain.owner.reads, viewed.owner.reads);
  EXPECT_EQ(plain.owner.view_reads, 0u);
  EXPECT_GT(viewed.owner.view_reads, viewed.owner.reads / 2) << "the view served most reads";
}

void expect_same_state(const ViewRun &plain, const ViewRun &viewed) {
  EXPECT_EQ(plain.steps, viewed.steps);
  EXPECT_TRUE(plain.owner.mem == viewed.owner.mem);
  uint8_t a[kInterp816StateSize], b[kInterp816StateSize];
  RecordPack pa{a}, pb{b};
  interp816_fields(const_cast<Interp816 &>(plain.core), pa);
  interp816_fields(const_cast<Interp816 &>(viewed.core), pb);
  EXPECT_EQ(0, memcmp(a, b, sizeof(a)));
}

TEST(Interp816CodeView, SelfTestCartridgeSeesTheSameBus) {
  std::vector<uint8_t> rom = read_file_bytes(test_rom_path("interp_selftest"));
  ASSERT_EQ(rom.size(), 0x8000u);
  ViewRun plain, viewed;
  for (ViewRun *r : {&plain, &viewed}) {
    memcpy(&r->owner.mem[0x008000], rom.data(), rom.size());
    memcpy(&r->owner.mem[0x808000], rom.data(), rom.size());
    r->owner.view_lo = 0x000000;  // banks 0-$7F: the ROM's mirror at $80 stays blind
    r->owner.view_hi = 0x800000;
  }
  run(plain, false, 200000);
  run(viewed, true, 200000);
  EXPECT_TRUE(viewed.core.stopped);
  EXPECT_EQ(std::string((const char *)&viewed.owner.mem[interp_selftest::kDone], 2), "OK");
  EXPECT_GT(viewed.owner.data_view_reads, 0u);
  expect_same_bus(plain, viewed);
  expect_same_state(plain, viewed);
}

// The paths the cartridge may not take: an operand across a page end, a
// call into another page and the return to the one before, a data read and
// an immediate in the code's page, a word across two data pages, code and
// data in a page without a view, and a block move reading from the code's
// page.
TEST(Interp816CodeView, PageEdgesCallsAndBlindPagesSeeTheSameBus) {
  ViewRun plain, viewed;
  for (ViewRun *r : {&plain, &viewed}) {
    std::vector<uint8_t> &m = r->owner.mem;
    m[0xFFFC] = 0xF0;
    m[0xFFFD] = 0x8F;
    std::vector<uint8_t> main = {0x18, 0xFB, 0xC2, 0x30};  // $8FF0 CLC ; XCE ; REP #$30
    main.resize(0x8FFE - 0x8FF0, 0xEA);                    // NOPs up to $8FFE
    const uint8_t rest[] = {
        0xA9, 0x34, 0x12,        // $8FFE LDA #$1234: its operand ends in the next page
        0x20, 0x00, 0xA0,        // JSR $A000
        0xAD, 0x00, 0x90,        // LDA $9000: data in the code's page
        0xAD, 0xFF, 0x2F,        // LDA $2FFF: a word across two data pages
        0x22, 0x00, 0x02, 0x00,  // JSL $00:0200: a page without a view
        0xA9, 0x02, 0x00,        // LDA #$0002
        0xA2, 0x00, 0x90,        // LDX #$9000
        0xA0, 0x00, 0x30,        // LDY #$3000
        0x54, 0x00, 0x00,        // MVN $00,$00: three bytes from the viewed page
        0x20, 0xFC, 0xBF,        // JSR $BFFC
        0xDB,                    // STP
    };
    main.insert(main.end(), rest, rest + sizeof(rest));
    memcpy(&m[0x8FF0], main.data(), main.size());
    const uint8_t sub[] = {0xE6, 0x10, 0xA5, 0x10, 0x60};  // INC $10 ; LDA $10 ; RTS
    memcpy(&m[0xA000], sub, sizeof(sub));
    // Four-byte instructions at a page's last four bytes and one byte later,
    // into a page without a view.
    const uint8_t ends[] = {0xAF, 0x10, 0x00, 0x00, 0x4C, 0xFD, 0xCF};  // LDA $000010 ; JMP $CFFD
    memcpy(&m[0xBFFC], ends, sizeof(ends));
    const uint8_t across[] = {0xAF, 0x10, 0x00, 0x00, 0x60};  // LDA $000010 ; RTS
    memcpy(&m[0xCFFD], across, sizeof(across));
    const uint8_t blind[] = {0xA9, 0x77, 0x00, 0x8D, 0x00, 0x11, 0x6B};  // LDA # ; STA $1100 ; RTL
    memcpy(&m[0x0200], blind, sizeof(blind));
    m[0x2FFF] = 0x11;
    m[0x3000] = 0x22;
    r->owner.view_lo = 0x001000;  // page 0 (direct page, the JSL's code) has no view
    r->owner.view_hi = 0x00D000;
  }
  run(plain, false, 1000);
  run(viewed, true, 1000);
  EXPECT_TRUE(viewed.core.stopped);
  EXPECT_EQ(viewed.owner.mem[0x1100], 0x77);
  EXPECT_EQ(viewed.owner.mem[0x3000], viewed.owner.mem[0x9000]);  // the MVN copied
  EXPECT_EQ(viewed.core.code_view_end, 0x009FFFu);
  EXPECT_GT(viewed.owner.data_view_reads, 0u);
  expect_same_bus(plain, viewed);
  expect_same_state(plain, viewed);
}

// A loop that reads low RAM, the stack's page and registers in turn, from
// pages the owner has no view of, asks for each page once, as long as no other page takes its
// slot: $00:0010 and $01:0010 share one and keep asking, and still see the
// same bus.
TEST(Interp816CodeView, BlindPagesInTurnAreAskedForOnce) {
  ViewRun plain, viewed;
  for (ViewRun *r : {&plain, &viewed}) {
    std::vector<uint8_t> &m = r->owner.mem;
    m[0xFFFC] = 0x00;
    m[0xFFFD] = 0x80;
    const uint8_t loop[] = {
        0xA2, 0x08,              // $8000 LDX #$08
        0xAD, 0x10, 0x00,        // $8002 LDA $0010
        0xAF, 0x10, 0x00, 0x01,  // LDA $010010
        0xAD, 0x16, 0x40,        // LDA $4016
        0xAD, 0x00, 0x21,        // LDA $2100
        0xAD, 0x00, 0x60,        // LDA $6000
        0xAD, 0xF0, 0x1F,        // LDA $1FF0
        0xAD, 0x11, 0x00,        // LDA $0011
        0xCA,                    // DEX
        0xD0, 0xE7,              // BNE $8002
        0xDB,                    // STP
    };
    memcpy(&m[0x8000], loop, sizeof(loop));
    const uint32_t data[] = {0x000010, 0x010010, 0x004016, 0x002100, 0x006000, 0x001FF0, 0x000011};
    for (uint32_t i = 0; i < std::size(data); i++)
      m[data[i]] = (uint8_t)(0x41 + i);
    r->owner.view_lo = 0x008000;  // the code's bank-0 half; the data has no view
    r->owner.view_hi = 0x010000;
  }
  run(plain, false, 1000);
  run(viewed, true, 1000);
  EXPECT_TRUE(viewed.core.stopped);
  EXPECT_EQ(viewed.core.A & 0xFF, 0x47);
  expect_same_bus(plain, viewed);
  expect_same_state(plain, viewed);
  for (uint32_t page : {0x001FFFu, 0x002FFFu, 0x004FFFu, 0x006FFFu}) {
    int n = 0;
    for (uint32_t a : viewed.owner.asked)
      n += a == page;
    EXPECT_EQ(n, 1) << "asked for page $" << std::hex << page;
  }
}

// The core keeps the bytes it was shown until it is told to forget them:
// an owner whose memory behind a page moves forgets the view, and the next
// fetch asks again.
TEST(Interp816CodeView, ForgettingTheViewAsksTheOwnerAgain) {
  static std::vector<uint8_t> before(0x1000, 0xEA), after(0x1000, 0x1A);  // NOPs, INC As
  ViewRun r;
  r.core.user = &r.owner;
  r.owner.core = &r.core;
  r.core.read = owner_read;
  r.core.write = owner_write;
  static const uint8_t *shown = before.data();
  r.core.view_page = [](void *u, uint32_t) -> const uint8_t * {
    ((Owner *)u)->take();
    return shown;
  };
  r.core.e_flag = r.core.m_flag = r.core.x_flag = 1;
  r.core.S = 0x01FF;
  r.core.PC = 0x8000;
  interp816_runOpcode(&r.core);  // NOP
  r.owner.take();
  shown = after.data();
  interp816_runOpcode(&r.core);  // still the NOP it was shown
  r.owner.take();
  EXPECT_EQ(r.core.A, 0);
  interp816_forget_views(&r.core);  // the owner has taken the reads first
  interp816_runOpcode(&r.core);         // INC A
  r.owner.take();
  EXPECT_EQ(r.core.A, 1);
  EXPECT_EQ(r.core.PC, 0x8003);
  EXPECT_EQ(r.owner.view_reads, 3u);
  EXPECT_EQ(r.owner.reads, 3u) << "no fetch went through the read callback";
}

}  // namespace

// The long-addressed reads try the views alone first and start again with
// the callbacks where a read needs the owner: from a viewed page, from a
// page without a view, a word whose high byte lies in a page without one,
// and the indexed form, in each width. Nothing of a try that gave up may
// show: no read counted twice, no carry or register changed before the
// read the owner served.
TEST(Interp816CodeView, LongReadsFromViewedAndBlindPagesSeeTheSameBus) {
  ViewRun plain, viewed;
  for (ViewRun *r : {&plain, &viewed}) {
    std::vector<uint8_t> &m = r->owner.mem;
    m[0xFFFC] = 0x00;
    m[0xFFFD] = 0x80;
    const uint8_t prog[] = {
        0x18, 0xFB, 0xC2, 0x30,  // $8000 CLC ; XCE ; REP #$30
        0xA2, 0x02, 0x00,        // LDX #$0002
        0x38,                    // SEC
        0xAF, 0x00, 0x10, 0x7E,  // LDA $7E1000: viewed
        0x6F, 0x00, 0x20, 0x7F,  // ADC $7F2000: no view
        0xEF, 0xFF, 0x1F, 0x7E,  // SBC $7E1FFF: high byte in a page without a view
        0x1F, 0x00, 0x20, 0x7F,  // ORA $7F2000,X: no view
        0xDF, 0xFD, 0x1F, 0x7E,  // CMP $7E1FFD,X: across
        0x4F, 0x04, 0x10, 0x7E,  // EOR $7E1004: viewed
        0xE2, 0x20,              // SEP #$20
        0x38,                    // SEC
        0x6F, 0x01, 0x20, 0x7F,  // ADC $7F2001: no view
        0x2F, 0x02, 0x10, 0x7E,  // AND $7E1002: viewed
        0xBF, 0x00, 0x20, 0x7F,  // LDA $7F2000,X: no view
        0xCF, 0x00, 0x10, 0x7E,  // CMP $7E1000: viewed
        0xDB,                    // STP
    };
    memcpy(&m[0x8000], prog, sizeof(prog));
    const uint8_t viewed_bytes[] = {0x34, 0x92, 0x5A, 0xC3, 0x0F};
    memcpy(&m[0x7E1000], viewed_bytes, sizeof(viewed_bytes));
    m[0x7E1FFF] = 0x81;
    const uint8_t blind_bytes[] = {0xF0, 0x7F, 0x66, 0x01};
    memcpy(&m[0x7F2000], blind_bytes, sizeof(blind_bytes));
    m[0x7E2000] = 0x42;
    r->owner.view_lo = 0x008000;  // the code and $7E:1000 have views; $7E:2000 and bank $7F none
    r->owner.view_hi = 0x7E2000;
  }
  run(plain, false, 1000);
  run(viewed, true, 1000);
  EXPECT_TRUE(viewed.core.stopped);
  EXPECT_GT(viewed.owner.data_view_reads, 4u);
  expect_same_bus(plain, viewed);
  expect_same_state(plain, viewed);
}

// Word loads whose low byte the data view serves, at the edges where the
// high byte may leave the page: inside it, at its last byte (the high byte
// from the next page, viewed or not), over a bank's end (24-bit wrap) and
// over bank 0's end in the direct page (16-bit wrap), and byte loads there
// in native and emulation mode. Each must see the bus a core without views
// sees.
TEST(Interp816CodeView, WordLoadsAtPageAndBankEdgesSeeTheSameBus) {
  struct Case {
    const char *name;
    bool native16;                // CLC ; XCE ; REP #$30 first, else emulation mode
    std::vector<uint8_t> code;    // then STP
    uint32_t view_lo, view_hi;    // viewable pages
  };
  const Case cases[] = {
      {"16-bit, a word inside a page", true, {0xAF, 0xFE, 0x1F, 0x7E}, 0x008000, 0x7E3000},
      {"16-bit, over a page edge into a viewed page", true, {0xAF, 0xFF, 0x1F, 0x7E}, 0x008000, 0x7E3000},
      {"16-bit, over a page edge into a page without a view", true, {0xAF, 0xFF, 0x1F, 0x7E}, 0x008000,
       0x7E2000},
      {"16-bit, over the end of bank $7E", true, {0xAF, 0xFF, 0xFF, 0x7E}, 0x008000, 0x7F1000},
      {"16-bit, over the end of bank $FF into bank $00", true, {0xAF, 0xFF, 0xFF, 0xFF}, 0x000000, 0x1000000},
      {"16-bit, indexed long over a page edge", true, {0xA2, 0x01, 0x00, 0xBF, 0xFE, 0x1F, 0x7E}, 0x008000,
       0x7E3000},
      {"16-bit, the direct page's word at $FFFF wraps to $0000", true,
       {0xA9, 0x00, 0xFF, 0x5B, 0xA5, 0xFF}, 0x000000, 0x1000000},
      {"16-bit, a word at a page's second-last byte of bank $00", true, {0xAD, 0xFE, 0x0F}, 0x000000, 0x1000000},
      {"8-bit native, a page's last byte", true, {0xE2, 0x20, 0xAF, 0xFF, 0x1F, 0x7E}, 0x008000, 0x7E3000},
      {"emulation mode, a page's last byte", false, {0xAF, 0xFF, 0x1F, 0x7E}, 0x008000, 0x7E3000},
      {"emulation mode, over the end of bank $FF", false, {0xAF, 0xFF, 0xFF, 0xFF}, 0x000000, 0x1000000},
      {"16-bit, decimal ADC and SBC and a CMP of viewed words", true,
       {0xF8, 0x18, 0x6F, 0xFE, 0x1F, 0x7E, 0x38, 0xEF, 0xFE, 0x1F, 0x7E, 0xCF, 0xFE, 0x1F, 0x7E, 0xD8},
       0x008000, 0x7E3000},
      {"8-bit native, ORA, AND over a page edge and EOR", true,
       {0xE2, 0x20, 0x0F, 0xFE, 0x1F, 0x7E, 0x2F, 0xFF, 0x1F, 0x7E, 0x4F, 0x00, 0x20, 0x7E}, 0x008000, 0x7E3000},
      {"emulation mode, ADC and CMP", false, {0x6F, 0xFE, 0x1F, 0x7E, 0xCF, 0x00, 0x20, 0x7E}, 0x008000,
       0x7E3000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ViewRun plain, viewed;
    for (ViewRun *r : {&plain, &viewed}) {
      std::vector<uint8_t> &m = r->owner.mem;
      m[0xFFFC] = 0x00;
      m[0xFFFD] = 0x80;
      std::vector<uint8_t> prog;
      if (c.native16)
        prog = {0x18, 0xFB, 0xC2, 0x30};
      prog.insert(prog.end(), c.code.begin(), c.code.end());
      prog.push_back(0xDB);  // STP
      memcpy(&m[0x8000], prog.data(), prog.size());
      const std::pair<uint32_t, uint8_t> bytes[] = {
          {0x7E1FFE, 0x11}, {0x7E1FFF, 0x22}, {0x7E2000, 0x33}, {0x7EFFFF, 0x44}, {0x7F0000, 0x55},
          {0xFFFFFF, 0x66}, {0x000000, 0x77}, {0x00FFFF, 0x88}, {0x000FFE, 0x99}, {0x000FFF, 0xAA},
      };
      for (const auto &[a, v] : bytes)
        m[a] = v;
      r->owner.view_lo = c.view_lo;
      r->owner.view_hi = c.view_hi;
    }
    run(plain, false, 100);
    run(viewed, true, 100);
    EXPECT_TRUE(viewed.core.stopped);
    EXPECT_GT(viewed.owner.data_view_reads, 0u) << "the data view served the load";
    expect_same_bus(plain, viewed);
    expect_same_state(plain, viewed);
  }
}

namespace {

// An owner that hands its core store views of the pages of work RAM and low
// RAM it stores to, under a gate it may keep shut, and moves at each access
// what the gate says a store through the view moves: its accesses (two
// counts), its bus clocks, the write epoch at a store, and the bus address
// and open bus the access leaves. It takes the views' reads before each
// callback and after each step, as the bridge does.
struct StoreOwner {
  static constexpr uint32_t kClocksEach = 6;
  std::vector<uint8_t> mem = std::vector<uint8_t>(0x1000000, 0);
  Interp816 *core = nullptr;
  bool give = false;  // whether it hands store views at all
  uint32_t open = 1;
  uint32_t accesses = 0, calm = 0;
  uint64_t clocks = 0, epoch = 0;
  uint32_t bus_address = 0;
  uint8_t open_bus = 0;
  uint32_t owner_stores = 0;
  Interp816StoreGate gate{};

  // Work RAM and the low RAM of the banks below $40 have store views.
  static bool storable(uint32_t a) {
    const uint32_t bank = a >> 16;
    return bank == 0x7E || bank == 0x7F || (bank < 0x40 && (a & 0xFFFF) < 0x2000);
  }
  void access(uint32_t a, uint8_t v) {
    accesses++;
    calm++;
    clocks += kClocksEach;
    bus_address = a;
    open_bus = v;
  }
  void take() {
    const uint32_t n = core->code_reads + core->data_reads;
    if (!n)
      return;
    accesses += n;
    calm += n;
    clocks += (uint64_t)n * kClocksEach;
    bus_address = core->view_last;
    open_bus = core->view_byte;
    core->code_reads = core->data_reads = 0;
  }
};

uint8_t store_owner_read(void *u, uint32_t a) {
  StoreOwner *o = (StoreOwner *)u;
  o->take();
  const uint8_t v = o->mem[a & 0xFFFFFF];
  o->access(a, v);
  return v;
}

void store_owner_write(void *u, uint32_t a, uint8_t v) {
  StoreOwner *o = (StoreOwner *)u;
  o->take();
  o->access(a, v);
  o->epoch++;
  o->owner_stores++;
  o->mem[a & 0xFFFFFF] = v;
  if (o->give && StoreOwner::storable(a))
    interp816_give_store_view(o->core, &o->gate, a, &o->mem[a & 0xFFF000]);
}

// Code views of the ROM halves of banks $00 and $01 (the gate's memory is
// bank $00's alone); no data views, so that each data read is a callback.
const uint8_t *store_owner_page(void *u, uint32_t a) {
  StoreOwner *o = (StoreOwner *)u;
  o->take();
  if ((a >> 16) > 0x01 || (a & 0xFFFF) < 0x8000)
    return nullptr;
  return &o->mem[a & 0xFFF000];
}

// What a step leaves: its cycles and counted instructions, the registers
// and flags, what the owner's fields hold once the reads are taken, and the
// memory.
struct StoreStepSeen {
  int cycles;
  uint64_t insns, counted_cycles;
  std::vector<uint8_t> regs;
  uint16_t pc;
  uint32_t accesses, calm;
  uint64_t clocks, epoch;
  uint32_t bus_address;
  uint8_t open_bus;
  uint32_t mem_hash;
  bool operator==(const StoreStepSeen &o) const {
    return cycles == o.cycles && insns == o.insns && counted_cycles == o.counted_cycles && regs == o.regs &&
           pc == o.pc && accesses == o.accesses && calm == o.calm && clocks == o.clocks && epoch == o.epoch &&
           bus_address == o.bus_address && open_bus == o.open_bus && mem_hash == o.mem_hash;
  }
};

std::ostream &operator<<(std::ostream &os, const StoreStepSeen &s) {
  char buf[160];
  snprintf(buf, sizeof(buf),
           "PC $%04X, %d cycles (counted %llu in %llu), %u/%u accesses, %llu clocks, epoch %llu, bus $%06X=%02X, "
           "memory %08X",
           s.pc, s.cycles, (unsigned long long)s.counted_cycles, (unsigned long long)s.insns, s.accesses, s.calm,
           (unsigned long long)s.clocks, (unsigned long long)s.epoch, s.bus_address, s.open_bus, s.mem_hash);
  return os << buf;
}

uint32_t hash_memory(const std::vector<uint8_t> &m) {
  uint32_t h = 2166136261u;
  for (uint32_t a : {0x000000u, 0x002000u, 0x7E0000u, 0x7F0000u}) {
    const uint32_t len = a == 0x002000 ? 0x200 : a == 0 ? 0x2000 : 0x10000;
    for (uint32_t i = 0; i < len; i++)
      h = (h ^ m[a + i]) * 16777619u;
  }
  return h;
}

// Runs the program at $00:8000 (its reset vector) step by step until STP,
// with code views or without (every fetch a callback, every store the
// owner's).
std::vector<StoreStepSeen> run_stores(StoreOwner &o, Interp816 &core, const std::vector<uint8_t> &code,
                                      uint32_t open, bool code_views) {
  o.mem[0xFFFC] = 0x00;
  o.mem[0xFFFD] = 0x80;
  std::copy(code.begin(), code.end(), o.mem.begin() + 0x8000);
  o.core = &core;
  o.open = open;
  o.gate = {&o.open, (uintptr_t)&o.mem[0x008000], 0x8000, {&o.accesses, &o.calm}, &o.clocks, &o.epoch,
            &o.bus_address, &o.open_bus, StoreOwner::kClocksEach};
  core.user = &o;
  core.read = store_owner_read;
  core.write = store_owner_write;
  core.view_page = code_views ? store_owner_page : nullptr;
  interp816_set_brk_hook_enabled(&core, false);
  interp816_reset(&core);
  o.take();
  std::vector<StoreStepSeen> seen;
  while (!core.stopped && seen.size() < 200) {
    const uint64_t insns = interp816_insns_total(), cycles = interp816_cycles_total();
    StoreStepSeen s{};
    s.cycles = interp816_runOpcode(&core);
    o.take();
    s.insns = interp816_insns_total() - insns;
    s.counted_cycles = interp816_cycles_total() - cycles;
    s.regs.resize(kInterp816StateSize);
    RecordPack pack{s.regs.data()};
    interp816_fields(core, pack);
    s.pc = core.PC;
    s.accesses = o.accesses;
    s.calm = o.calm;
    s.clocks = o.clocks;
    s.epoch = o.epoch;
    s.bus_address = o.bus_address;
    s.open_bus = o.open_bus;
    s.mem_hash = hash_memory(o.mem);
    seen.push_back(s);
  }
  return seen;
}

}  // namespace

// The accumulator's direct-page, absolute and long stores are tried through
// the store view alone and run again in full where it would not take them: step by
// step they leave what a core with no views at all leaves (registers, flags,
// cycles and counts, memory, accesses, clocks, epoch, bus address and open
// bus), with store views handed over and with code views alone (every try
// giving up), at each width, at a page's last byte and a bank's end, to
// pages with no store view, under a shut gate and from code outside the
// gate's memory.
TEST(Interp816CodeView, StoresTriedThroughTheStoreViewLeaveWhatTheOwnersStoresLeave) {
  struct Case {
    const char *name;
    std::vector<uint8_t> code;  // at $00:8000, in emulation mode; then STP
    uint32_t open;              // the gate's word
    bool viewed;                // whether the view takes any store
  };
  // Native mode with 16-bit index registers.
  const std::vector<uint8_t> native = {0x18, 0xFB, 0xC2, 0x10};
  auto with = [](std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    a.push_back(0xDB);  // STP
    return a;
  };
  const std::vector<uint8_t> bytes = {
      0xE2, 0x20, 0xA9, 0x5A,  // SEP #$20 ; LDA #$5A
      0x8F, 0x10, 0x50, 0x7E,  // STA $7E:5010 (the owner's, which hands the view)
      0x8F, 0x11, 0x50, 0x7E,  // STA $7E:5011 (the view's)
      0xA2, 0x03, 0x00,        // LDX #$0003
      0x9F, 0x10, 0x50, 0x7E,  // STA $7E:5010,X
      0x9F, 0xFF, 0xFF, 0x7F,  // STA $7F:FFFF,X (over the end of bank $7F)
      0x85, 0x10,              // STA $10
      0x1A, 0x85, 0x11,        // INC A ; STA $11
      0x64, 0x12,              // STZ $12
      0x95, 0x20,              // STA $20,X
      0x74, 0x21,              // STZ $21,X
      0x8F, 0x18, 0x21, 0x00,  // STA $00:2118 (a page with no store view)
      0x8F, 0x19, 0x21, 0x00,  // STA $00:2119
      0xAF, 0x11, 0x50, 0x7E,  // LDA $7E:5011
      0x8F, 0x12, 0x50, 0x7E,  // STA $7E:5012
      0x8D, 0x00, 0x01,        // STA $0100
      0x9D, 0x00, 0x01,        // STA $0100,X
      0xA0, 0x07, 0x00,        // LDY #$0007
      0x99, 0x00, 0x01,        // STA $0100,Y
      0x9C, 0x01, 0x01,        // STZ $0101
      0x9E, 0x08, 0x01,        // STZ $0108,X
      0x8D, 0x18, 0x21,        // STA $2118
      0x9C, 0x19, 0x21,        // STZ $2119
  };
  const std::vector<uint8_t> words = {
      0xA9, 0x34, 0x12,        // LDA #$1234 (REP #$20 first)
      0x8F, 0x10, 0x50, 0x7E,  // STA $7E:5010
      0x8F, 0x12, 0x50, 0x7E,  // STA $7E:5012
      0x8F, 0xFF, 0x5F, 0x7E,  // STA $7E:5FFF (over a page's last byte)
      0x8F, 0xFE, 0x5F, 0x7E,  // STA $7E:5FFE
      0xA2, 0x01, 0x00,        // LDX #$0001
      0x9F, 0xFE, 0xFF, 0x7E,  // STA $7E:FFFE,X (over the end of bank $7E)
      0x9F, 0x00, 0x60, 0x7E,  // STA $7E:6000,X
      0x1A,                    // INC A
      0x85, 0x10,              // STA $10
      0x85, 0x12,              // STA $12
      0x64, 0x14,              // STZ $14
      0x95, 0x16,              // STA $16,X
      0x74, 0xFE,              // STZ $FE,X (the word at $00FF)
      0xA9, 0x00, 0x0F,        // LDA #$0F00
      0x5B,                    // TCD
      0x85, 0xFF,              // STA $FF (over low RAM's page $0F00's last byte)
      0xA9, 0x01, 0x00, 0x5B,  // LDA #$0001 ; TCD (D off a page: a cycle more)
      0x85, 0x10,              // STA $10
      0xA9, 0x00, 0x21, 0x5B,  // LDA #$2100 ; TCD (the direct page on the registers)
      0x85, 0x18,              // STA $18
      0x85, 0x18,              // STA $18
      0x8F, 0x14, 0x50, 0x7E,  // STA $7E:5014
      0xF4, 0x7E, 0x7E, 0xAB,  // PEA $7E7E ; PLB (DB = $7E)
      0x8D, 0x20, 0x50,        // STA $5020
      0x8D, 0xFF, 0x5F,        // STA $5FFF (over a page's last byte)
      0x9D, 0xFE, 0xFF,        // STA $FFFE,X (over the end of bank $7E)
      0x99, 0x22, 0x50,        // STA $5022,Y
      0x9C, 0x24, 0x50,        // STZ $5024
      0x9E, 0x25, 0x50,        // STZ $5025,X
  };
  std::vector<uint8_t> wide = {0xC2, 0x20};
  wide.insert(wide.end(), words.begin(), words.end());
  // In emulation mode: the stack's page and 8-bit registers.
  const std::vector<uint8_t> emulation = {0xA9, 0x77, 0x8F, 0x00, 0x40, 0x7E, 0x8F, 0x01, 0x40, 0x7E,
                                          0x85, 0x30, 0x85, 0x31, 0xA2, 0x05, 0x95, 0x30, 0x64, 0x40, 0xDB};
  // Called at $01:8000, outside the gate's memory: JSL there, stores, RTL.
  const std::vector<uint8_t> far = {0x22, 0x00, 0x80, 0x01, 0x8F, 0x20, 0x50, 0x7E, 0x8F, 0x21, 0x50, 0x7E};
  const Case cases[] = {
      {"bytes: long, long,X, direct page, dp,X and STZ, and a page without a view", with(native, bytes), 1,
       true},
      {"words: inside pages, over a page's last byte and a bank's end, D off a page and on the registers",
       with(native, wide), 1, true},
      {"emulation mode", emulation, 1, true},
      {"the gate shut", with(native, wide), 0, false},
      {"code outside the gate's memory and back", with(native, far), 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StoreOwner plain_owner, tried_owner, given_owner;
    Interp816 plain_core{}, tried_core{}, given_core{};
    given_owner.give = true;
    // The code called at $01:8000: stores there go the owner's way.
    for (StoreOwner *o : {&plain_owner, &tried_owner, &given_owner}) {
      const uint8_t called[] = {0xA9, 0x66, 0x8F, 0x30, 0x50, 0x7E, 0x8F, 0x31, 0x50, 0x7E, 0x85, 0x10, 0x6B};
      std::copy(std::begin(called), std::end(called), o->mem.begin() + 0x018000);
    }
    const std::vector<StoreStepSeen> plain = run_stores(plain_owner, plain_core, c.code, c.open, false);
    EXPECT_TRUE(plain_core.stopped);
    EXPECT_GE(plain_owner.owner_stores, 6u);
    for (auto [owner, core] : {std::pair{&tried_owner, &tried_core}, std::pair{&given_owner, &given_core}}) {
      SCOPED_TRACE(owner->give ? "store views handed over" : "code views alone");
      const std::vector<StoreStepSeen> seen = run_stores(*owner, *core, c.code, c.open, true);
      ASSERT_EQ(plain.size(), seen.size());
      for (size_t i = 0; i < plain.size(); i++)
        ASSERT_EQ(plain[i], seen[i]) << "step " << i;
      EXPECT_TRUE(plain_owner.mem == owner->mem);
    }
    EXPECT_EQ(tried_owner.owner_stores, plain_owner.owner_stores);
    if (c.viewed) {
      EXPECT_LT(given_owner.owner_stores, plain_owner.owner_stores) << "the store view took stores";
    } else {
      EXPECT_EQ(given_owner.owner_stores, plain_owner.owner_stores);
    }
  }
}

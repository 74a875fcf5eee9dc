// The multi-step run against single steps on small programs that take its
// fast path to its edges: instructions across a view's page end, a PC that
// wraps inside its bank, long calls that change PB, calls to another page and
// back, block moves across pages, interrupts and views moved by the owner in
// the middle of a run, a bus with no views at all, register widths and
// emulation mode changing inside a run, and loads and stores of either width
// whose last access goes to the owner. Two cores on two identical buses run
// the same program, one step per call and in runs of several lengths; after
// every run the registers, the memory, the view reads the record shows, the
// views, the last step's cycles and the published opcode address must
// agree, and at the end the reads and writes each bus was asked for, in
// order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/env_switches.h"
#include "snes/interp816.h"

namespace {

constexpr uint32_t kDoorbell = 0x004000;  // a write here asks the owner for something
constexpr uint32_t kBlindBank = 0x7F;      // the owner has no view of this bank

struct RunBus {
  std::vector<uint8_t> mem = std::vector<uint8_t>(0x1000000, 0);
  Interp816 *core = nullptr;
  bool views = true;
  int bad_addresses = 0;
  std::vector<uint32_t> reads;  // what the core asked the owner for, in order
  std::vector<uint32_t> writes;  // what it sent the owner: address and byte

  void put(uint32_t a, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes)
      mem[a++ & 0xFFFFFF] = b;
  }
  // The doorbell: 1 raises an NMI, 2 the IRQ line, 0 drops the line, 3 makes
  // the owner forget the core's views (taking their reads first, as owners
  // do).
  void ring(uint8_t v) {
    if (v == 1) {
      core->nmi_pending = 1;
    } else if (v == 2) {
      core->irq_line = 1;
    } else if (v == 0) {
      core->irq_line = 0;
    } else if (v == 3) {
      core->code_reads = core->data_reads = 0;
      interp816_forget_views(core);
    }
  }
};

uint8_t run_read(void *u, uint32_t a) {
  RunBus *b = (RunBus *)u;
  if (a > 0xFFFFFF) {
    b->bad_addresses++;
    return 0;
  }
  b->reads.push_back(a);
  return b->mem[a];
}

void run_write(void *u, uint32_t a, uint8_t v) {
  RunBus *b = (RunBus *)u;
  if (a > 0xFFFFFF) {
    b->bad_addresses++;
    return;
  }
  b->writes.push_back(a << 8 | v);
  b->mem[a] = v;
  if (a == kDoorbell)
    b->ring(v);
}

const uint8_t *run_view_page(void *u, uint32_t a) {
  RunBus *b = (RunBus *)u;
  if (!b->views || a > 0xFFFFFF || (a | 0xFFF) == (kDoorbell | 0xFFF) || a >> 16 == kBlindBank)
    return nullptr;
  return &b->mem[a & 0xFFF000];
}

struct RunCase {
  const char *name;
  // Writes the program and its data; the core starts at start in native
  // mode with 8-bit registers, S = $1FF0, I clear.
  void (*setup)(RunBus &bus);
  uint32_t start;
  bool views;
  uint32_t steps;
};

void setup_page_edge(RunBus &bus) {
  // Straight-line code whose instructions end at, cross and begin after
  // $8FFF, with reads and writes on either side.
  bus.put(0x008FF4, {0x18,                    // CLC
                     0xA9, 0x05,              // LDA #$05
                     0x65, 0x10,              // ADC $10
                     0x85, 0x10,              // STA $10
                     0xAD, 0x34, 0x12,        // LDA $1234 (crosses $8FFF)
                     0x1A,                    // INC A
                     0xAF, 0x10, 0x00, 0x7E,  // LDA $7E0010
                     0x9F, 0x00, 0x00, 0x7F,  // STA $7F0000,X (a page without a view)
                     0xBF, 0x00, 0x00, 0x7F,  // LDA $7F0000,X
                     0xE8,                    // INX
                     0x4C, 0xF4, 0x8F});      // JMP $8FF4
  bus.put(0x001234, {0x42});
  bus.put(0x7E0010, {0x99});
}

void setup_bank_wrap(RunBus &bus) {
  // In bank $01 the PC runs past $FFFF to $0000 of the same bank, an
  // operand split across the wrap.
  bus.put(0x01FFF8, {0xA9, 0x01,        // LDA #$01
                     0x1A,              // INC A
                     0x85, 0x20,        // STA $20
                     0xEA,              // NOP
                     0xAD, 0x30});      // LDA $0030 (operand high byte at $01:0000)
  bus.put(0x010000, {0x00,              // ... high byte of the operand
                     0x4C, 0xF8, 0xFF});  // JMP $FFF8
  bus.put(0x000030, {0x77});  // DB is 0
}

void setup_long_calls(RunBus &bus) {
  bus.put(0x008000, {0x22, 0x00, 0x90, 0x02,  // JSL $02:9000
                     0xE6, 0x10,              // INC $10
                     0x5C, 0x00, 0xA0, 0x03});  // JML $03:A000
  bus.put(0x029000, {0xA5, 0x10,  // LDA $10
                     0x8B,        // PHB
                     0xAB,        // PLB
                     0x6B});      // RTL
  bus.put(0x03A000, {0xE6, 0x11,              // INC $11
                     0x5C, 0x00, 0x80, 0x00});  // JML $00:8000
}

void setup_page_calls(RunBus &bus) {
  // Calls to other pages and back: the return finds the view it left.
  bus.put(0x008000, {0x20, 0x00, 0x90,  // JSR $9000
                     0x20, 0x00, 0xA0,  // JSR $A000
                     0xC6, 0x10,        // DEC $10
                     0x80, 0xF6});      // BRA $8000
  bus.put(0x009000, {0xE6, 0x10,  // INC $10
                     0xA5, 0x10,  // LDA $10
                     0x60});      // RTS
  bus.put(0x00A000, {0x0A,        // ASL A
                     0x85, 0x11,  // STA $11
                     0x60});      // RTS
}

void setup_block_move(RunBus &bus) {
  // MVN across page ends of both banks, then MVP back, one byte a step.
  bus.put(0x008000, {0xC2, 0x30,              // REP #$30
                     0xA9, 0x07, 0x00,        // LDA #$0007
                     0xA2, 0xFC, 0x0F,        // LDX #$0FFC
                     0xA0, 0xFA, 0x1F,        // LDY #$1FFA
                     0x54, 0x7D, 0x7E,        // MVN $7E,$7D
                     0xA9, 0x07, 0x00,        // LDA #$0007
                     0xA2, 0x01, 0x20,        // LDX #$2001
                     0xA0, 0x05, 0x10,        // LDY #$1005
                     0x44, 0x7F, 0x7D,        // MVP $7D,$7F
                     0xE2, 0x30,              // SEP #$30
                     0xE6, 0x10,              // INC $10
                     0x4C, 0x00, 0x80});      // JMP $8000
  for (uint32_t i = 0; i < 16; i++) {
    bus.mem[0x7E0FF8 + i] = (uint8_t)(0x10 + i);
    bus.mem[0x7D1FF8 + i] = (uint8_t)(0x40 + i);
  }
}

void setup_interrupts(RunBus &bus) {
  // A store rings for an NMI, then for the IRQ line, whose handler drops
  // it: each interrupt arrives in the middle of a run.
  bus.put(0x008000, {0xA9, 0x01,              // LDA #$01
                     0x8D, 0x00, 0x40,        // STA $4000 (NMI)
                     0xE6, 0x10,              // INC $10
                     0xA9, 0x02,              // LDA #$02
                     0x8D, 0x00, 0x40,        // STA $4000 (IRQ line)
                     0xE6, 0x12,              // INC $12
                     0x4C, 0x00, 0x80});      // JMP $8000
  bus.put(0x009000, {0xE6, 0x11,  // INC $11
                     0x40});      // RTI
  bus.put(0x009100, {0x48,              // PHA
                     0xA9, 0x00,        // LDA #$00
                     0x8D, 0x00, 0x40,  // STA $4000 (drop the line)
                     0x68,              // PLA
                     0x40});            // RTI
  bus.put(0x00FFEA, {0x00, 0x90});
  bus.put(0x00FFEE, {0x00, 0x91});
}

void setup_masked_irq(RunBus &bus) {
  // With I set the raised line only keeps every step on the careful path
  // until the program drops it again; WAI then goes straight on.
  bus.put(0x008000, {0x78,              // SEI
                     0xA9, 0x02,        // LDA #$02
                     0x8D, 0x00, 0x40,  // STA $4000 (IRQ line, masked)
                     0xE6, 0x10,        // INC $10
                     0xCB,              // WAI (released by the line)
                     0xA5, 0x10,        // LDA $10
                     0x9C, 0x00, 0x40,  // STZ $4000 (drop the line)
                     0xE6, 0x11,        // INC $11
                     0x4C, 0x01, 0x80});  // JMP $8001
}

void setup_forgotten_views(RunBus &bus) {
  // The owner forgets the views in the middle of an instruction's writes.
  bus.put(0x008FF8, {0xA9, 0x03,        // LDA #$03
                     0x8D, 0x00, 0x40,  // STA $4000 (views forgotten)
                     0xA5, 0x10,        // LDA $10
                     0x1A,              // INC A (at $8FFF)
                     0x85, 0x10,        // STA $10
                     0x4C, 0xF8, 0x8F});  // JMP $8FF8
}

// A long load whose last byte ends the page of load_at, then the next
// opcode, at the following address in the same bank.
void lay_load_to_page_end(RunBus &bus, uint32_t load_at) {
  const uint32_t next = (load_at & 0xFF0000) | ((load_at + 10) & 0xFFFF);
  bus.put(load_at, {0xA9, 0x05,                // LDA #$05
                    0x85, 0x20,                // STA $20
                    0xE6, 0x10,                // INC $10
                    0xAF, 0x10, 0x00, 0x7E});  // LDA $7E0010 (ends the page)
  bus.put(next, {0x1A,                                                   // INC A
                 0x85, 0x21,                                             // STA $21
                 0x4C, (uint8_t)load_at, (uint8_t)(load_at >> 8)});  // JMP load_at
  bus.put(0x7E0010, {0x31});
}

// Ending at $01:FFFF: the next opcode is the one at $01:0000, in the same
// bank.
void setup_bank_end(RunBus &bus) { lay_load_to_page_end(bus, 0x01FFF6); }

// The same inside a bank: the load ends at $8FFF and the next opcode opens
// the page after.
void setup_page_end(RunBus &bus) { lay_load_to_page_end(bus, 0x008FF6); }

void setup_width_changes(RunBus &bus) {
  // Every pair of register widths and emulation mode in turn, changed by
  // REP, SEP, PLP, XCE and an NMI handler's RTI, with instructions whose
  // length, cycles or stack use depend on them in each.
  bus.put(0x008000, {0xC2, 0x20,        // REP #$20 (16-bit A, 8-bit X)
                     0xA9, 0x34, 0x12,  // LDA #$1234
                     0xA2, 0xFE,        // LDX #$FE
                     0xBD, 0x03, 0x01,  // LDA $0103,X (crosses a page)
                     0x48,              // PHA
                     0xE8,              // INX
                     0xE8,              // INX (wraps to $00)
                     0x68,              // PLA
                     0xE2, 0x20,        // SEP #$20
                     0xC2, 0x10,        // REP #$10 (8-bit A, 16-bit X)
                     0xA2, 0xFF, 0x00,  // LDX #$00FF
                     0xBD, 0x03, 0x01,  // LDA $0103,X
                     0xE8,              // INX
                     0xDA,              // PHX
                     0xFA,              // PLX
                     0x1A,              // INC A
                     0xC9, 0x80,        // CMP #$80
                     0x08,              // PHP
                     0xC2, 0x30,        // REP #$30 (both 16-bit)
                     0xA0, 0x34, 0x12,  // LDY #$1234
                     0x28,              // PLP (8-bit A, 16-bit X again)
                     0xA9, 0x05,        // LDA #$05
                     0xA2, 0x10, 0x00,  // LDX #$0010
                     0x38,              // SEC
                     0xFB,              // XCE (emulation mode)
                     0xA2, 0x00,        // LDX #$00
                     0x9A,              // TXS (S = $0000)
                     0x48,              // PHA (to $0000; S wraps in page 1)
                     0x68,              // PLA
                     0xA9, 0x07,        // LDA #$07
                     0x18,              // CLC
                     0xFB,              // XCE (native, 8-bit registers)
                     0xC2, 0x10,        // REP #$10
                     0xA2, 0xF0, 0x1F,  // LDX #$1FF0
                     0x9A,              // TXS
                     0xE2, 0x10,        // SEP #$10
                     0xA9, 0x01,        // LDA #$01
                     0x8D, 0x00, 0x40,  // STA $4000 (NMI)
                     0xA9, 0x42,        // LDA #$42
                     0x4C, 0x00, 0x80});  // JMP $8000
  bus.put(0x009000, {0xC2, 0x30,        // REP #$30
                     0xA9, 0x00, 0x10,  // LDA #$1000
                     0xE6, 0x10,        // INC $10 (16-bit)
                     0x40});            // RTI (8-bit registers again)
  bus.put(0x00FFEA, {0x00, 0x90});
  bus.put(0x000100, {0x99});
}

void setup_owner_accesses(RunBus &bus) {
  // Loads and reads whose last access needs the owner, of either width: a
  // byte or word of the doorbell's page (no view), a word whose low byte is
  // a view's last byte and whose high byte lies in the other view, in a
  // page without a view or in the blind bank, and the same reads through
  // views; and stores of either width. With 16-bit index registers, so that
  // the run takes its inline bodies rather than the single step's.
  bus.put(0x008000, {0xC2, 0x30,              // REP #$30 (16-bit A, X and Y)
                     0xAD, 0xF0, 0x3F,        // LDA $3FF0 (the data view's page)
                     0xAD, 0xFF, 0x3F,        // LDA $3FFF (high byte in the doorbell's page)
                     0x0D, 0xF0, 0x2F,        // ORA $2FF0
                     0x0D, 0xFF, 0x2F,        // ORA $2FFF (high byte in a viewed page)
                     0xAD, 0xF0, 0x7F,        // LDA $7FF0
                     0xAD, 0xFF, 0x7F,        // LDA $7FFF (high byte in the code view)
                     0xAD, 0xFF, 0x8F,        // LDA $8FFF (low byte in the code view)
                     0x2D, 0x01, 0x40,        // AND $4001
                     0x4D, 0xFF, 0x4F,        // EOR $4FFF (low byte without a view)
                     0x6D, 0xFF, 0x3F,        // ADC $3FFF
                     0xED, 0x01, 0x40,        // SBC $4001
                     0xCD, 0xFF, 0x3F,        // CMP $3FFF
                     0x2C, 0x02, 0x40,        // BIT $4002
                     0xAF, 0xF0, 0xFF, 0x7E,  // LDA $7EFFF0
                     0xAF, 0xFF, 0xFF, 0x7E,  // LDA $7EFFFF (high byte in the blind bank)
                     0xA5, 0xF0,              // LDA $F0
                     0xAE, 0xFF, 0x3F,        // LDX $3FFF
                     0xAC, 0x01, 0x40,        // LDY $4001
                     0x8D, 0x05, 0x40,        // STA $4005
                     0x8E, 0x07, 0x40,        // STX $4007
                     0x8C, 0xFF, 0x2F,        // STY $2FFF (across a page)
                     0x9C, 0x09, 0x40,        // STZ $4009
                     0x8F, 0x20, 0x00, 0x7F,  // STA $7F0020
                     0x85, 0xF4,              // STA $F4
                     0x1A,                    // INC A
                     0xE2, 0x20,              // SEP #$20 (8-bit A)
                     0xAD, 0x02, 0x40,        // LDA $4002
                     0x0D, 0xFF, 0x3F,        // ORA $3FFF
                     0xCD, 0x03, 0x40,        // CMP $4003
                     0xAE, 0x03, 0x40,        // LDX $4003
                     0xAF, 0x10, 0x00, 0x7F,  // LDA $7F0010
                     0x8D, 0x04, 0x40,        // STA $4004
                     0x9C, 0x0A, 0x40,        // STZ $400A
                     0x8E, 0x0B, 0x40,        // STX $400B
                     0x8F, 0x22, 0x00, 0x7F,  // STA $7F0022
                     0x4C, 0x00, 0x80});      // JMP $8000
  bus.put(0x002FFF, {0x12, 0x34});
  bus.put(0x003FFF, {0x81, 0x7F, 0x55, 0xC3, 0x00});
  bus.put(0x004FFF, {0xA5, 0x5A});
  bus.put(0x0000F0, {0x21, 0x43});
  bus.put(0x7EFFFF, {0x9C});
  bus.put(0x008FFF, {0x3C, 0xC9});
  bus.put(0x7F0000, {0x6E});
  bus.put(0x7F0010, {0xE7});
}

const RunCase kCases[] = {
    {"page edge", setup_page_edge, 0x008FF4, true, 400},
    {"page edge without views", setup_page_edge, 0x008FF4, false, 200},
    {"bank wrap", setup_bank_wrap, 0x01FFF8, true, 300},
    {"long calls", setup_long_calls, 0x008000, true, 300},
    {"calls to other pages", setup_page_calls, 0x008000, true, 400},
    {"block moves", setup_block_move, 0x008000, true, 400},
    {"interrupts", setup_interrupts, 0x008000, true, 400},
    {"masked IRQ and WAI", setup_masked_irq, 0x008000, true, 300},
    {"views forgotten", setup_forgotten_views, 0x008FF8, true, 300},
    {"bank end", setup_bank_end, 0x01FFF6, true, 300},
    {"page end", setup_page_end, 0x008FF6, true, 300},
    {"width changes", setup_width_changes, 0x008000, true, 400},
    {"owner accesses", setup_owner_accesses, 0x008000, true, 400},
    {"owner accesses without views", setup_owner_accesses, 0x008000, false, 300},
};

struct Pair {
  RunBus buses[2];
  Interp816 *cores[2] = {};
  Pair(const RunCase &rc) {
    for (int i = 0; i < 2; i++) {
      RunBus &b = buses[i];
      b.views = rc.views;
      rc.setup(b);
      Interp816 *c = interp816_init(&b, run_read, run_write);
      b.core = c;
      c->view_page = run_view_page;
      c->e_flag = 0;
      c->m_flag = c->x_flag = 1;
      c->i_flag = 0;
      c->S = 0x1FF0;
      c->PB = (uint8_t)(rc.start >> 16);
      c->PC = (uint16_t)rc.start;
      interp816_set_brk_hook_enabled(c, false);
      cores[i] = c;
    }
  }
  ~Pair() {
    interp816_free(cores[0]);
    interp816_free(cores[1]);
  }
};

void expect_same(const Interp816 *a, const Interp816 *b) {
  EXPECT_EQ(a->PB << 16 | a->PC, b->PB << 16 | b->PC);
  EXPECT_EQ(a->A, b->A);
  EXPECT_EQ(a->X, b->X);
  EXPECT_EQ(a->Y, b->Y);
  EXPECT_EQ(a->S, b->S);
  EXPECT_EQ(a->D, b->D);
  EXPECT_EQ(a->DB, b->DB);
  EXPECT_EQ(interp816_getFlags(a), interp816_getFlags(b));
  EXPECT_EQ(a->e_flag, b->e_flag);
  EXPECT_EQ(a->irq_line, b->irq_line);
  EXPECT_EQ(a->nmi_pending, b->nmi_pending);
  EXPECT_EQ(a->waiting, b->waiting);
  EXPECT_EQ(a->step_cycles, b->step_cycles);
  EXPECT_EQ(a->code_reads, b->code_reads);
  EXPECT_EQ(a->data_reads, b->data_reads);
  EXPECT_EQ(a->view_last, b->view_last);
  EXPECT_EQ(a->code_view_end, b->code_view_end);
  EXPECT_EQ(a->code_view_prior_end, b->code_view_prior_end);
  EXPECT_EQ(a->data_view_end, b->data_view_end);
  for (size_t i = 0; i < std::size(a->data_blind_end); i++)
    EXPECT_EQ(a->data_blind_end[i], b->data_blind_end[i]) << "blind slot " << i;
  EXPECT_EQ(a->data_blind_latest, b->data_blind_latest);
  EXPECT_EQ(a->code_blind_end, b->code_blind_end);
}

void PrintTo(const RunCase &rc, std::ostream *os) { *os << rc.name; }

class MultiStepRun : public testing::TestWithParam<RunCase> {};

TEST_P(MultiStepRun, AgreesWithSingleSteps) {
  const RunCase &rc = GetParam();
  Pair p(rc);
  Interp816 *single = p.cores[0], *multi = p.cores[1];
  const uint64_t lengths[] = {1, 2, 5, 13, 64};
  uint64_t done = 0;
  for (int i = 0; done < rc.steps; i++) {
    const uint64_t n = lengths[i % 5];
    // Both cores start from the same published address; the run must
    // publish the one the single steps leave.
    const uint32_t before = g_interp816_cur_pc;
    uint64_t cycles = 0;
    for (uint64_t k = 0; k < n; k++)
      cycles += (uint64_t)interp816_runOpcode(single);
    const uint32_t single_pc = g_interp816_cur_pc;
    g_interp816_cur_pc = before;
    const uint64_t insns = interp816_insns_total();
    const uint64_t run_cycles = interp816_run(multi, n);
    ASSERT_EQ(run_cycles, cycles) << "after " << done << " steps";
    EXPECT_EQ(g_interp816_cur_pc, single_pc) << "after " << done << " steps";
    EXPECT_LE(interp816_insns_total() - insns, n);
    done += n;
    SCOPED_TRACE(testing::Message() << "after " << done << " steps");
    expect_same(single, multi);
    ASSERT_FALSE(testing::Test::HasFailure());
  }
  EXPECT_TRUE(p.buses[0].mem == p.buses[1].mem);
  EXPECT_TRUE(p.buses[0].reads == p.buses[1].reads) << "the owner's reads differ";
  EXPECT_TRUE(p.buses[0].writes == p.buses[1].writes) << "the owner's writes differ";
  EXPECT_EQ(p.buses[0].bad_addresses + p.buses[1].bad_addresses, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, MultiStepRun, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RunCase> &info) {
                           std::string n = info.param.name;
                           for (char &ch : n)
                             if (!isalnum((unsigned char)ch))
                               ch = '_';
                           return n;
                         });

// The programs do what they say: each case's loop has run, so the runs
// above compared real work.
TEST(MultiStepRun, ProgramsMakeProgress) {
  for (const RunCase &rc : kCases) {
    SCOPED_TRACE(rc.name);
    Pair p(rc);
    interp816_run(p.cores[1], rc.steps);
    const RunBus &b = p.buses[1];
    if (rc.setup == setup_bank_wrap) {
      EXPECT_EQ(p.cores[1]->A & 0xFF, 0x77);
      EXPECT_EQ(b.mem[0x000020], 2);
    } else if (rc.setup == setup_bank_end || rc.setup == setup_page_end) {
      EXPECT_EQ(b.mem[0x000021], 0x32) << "the step after the load ran";
      EXPECT_NE(b.mem[0x000010], 0);
    } else if (rc.setup == setup_block_move) {
      EXPECT_EQ(b.mem[0x7D1FFA], 0x14);  // the first byte moved across the page
      EXPECT_NE(b.mem[0x000010], 0);
    } else if (rc.setup == setup_interrupts) {
      EXPECT_NE(b.mem[0x000011], 0) << "the NMI handler ran";
      EXPECT_NE(b.mem[0x000012], 0) << "the IRQ was dropped and the loop went on";
    } else if (rc.setup == setup_width_changes) {
      EXPECT_EQ(b.mem[0x000000], 0x05) << "the push in emulation mode at S = $0000";
      EXPECT_EQ(p.cores[1]->e_flag, 0);
      EXPECT_NE(b.mem[0x000010] | b.mem[0x000011], 0) << "the NMI handler ran";
    } else if (rc.setup == setup_owner_accesses) {
      const auto asked = [&b](uint32_t a) { return std::count(b.reads.begin(), b.reads.end(), a); };
      EXPECT_GE(asked(0x7F0010), 2) << "the loop went round";
      EXPECT_GE(asked(0x004000), 2) << "a word's high byte after a viewed page's last byte";
      EXPECT_GE(asked(0x7F0000), 1) << "the same into the blind bank";
      EXPECT_NE(b.mem[0x7F0022], 0) << "the 8-bit stores ran";
    } else if (rc.setup == setup_masked_irq || rc.setup == setup_long_calls ||
               rc.setup == setup_page_calls) {
      EXPECT_NE(b.mem[0x000011], 0);
    } else {
      EXPECT_NE(b.mem[0x000010], 0);
    }
  }
}

// The per-page counters of the run's instructions are those the single steps
// give, page by page.
TEST(MultiStepRun, CountsEachPageAsSingleSteps) {
  const uint32_t pages = interp816_page_count();
  auto snapshot = [pages]() {
    std::vector<uint64_t> v(2 * (size_t)pages);
    for (uint32_t i = 0; i < pages; i++) {
      v[2 * i] = interp816_page_insns(i);
      v[2 * i + 1] = interp816_page_cycles(i);
    }
    return v;
  };
  auto delta = [](const std::vector<uint64_t> &before, const std::vector<uint64_t> &after) {
    std::vector<uint64_t> d(after.size());
    for (size_t i = 0; i < d.size(); i++)
      d[i] = after[i] - before[i];
    return d;
  };
  for (const RunCase &rc : kCases) {
    SCOPED_TRACE(rc.name);
    Pair p(rc);
    const std::vector<uint64_t> start = snapshot();
    for (uint32_t k = 0; k < rc.steps; k++)
      interp816_runOpcode(p.cores[0]);
    const std::vector<uint64_t> single = snapshot();
    interp816_run(p.cores[1], rc.steps);
    const std::vector<uint64_t> multi = snapshot();
    const std::vector<uint64_t> by_single = delta(start, single), by_multi = delta(single, multi);
    uint64_t insns = 0;
    for (uint32_t i = 0; i < pages; i++) {
      insns += by_multi[2 * i];
      ASSERT_EQ(by_multi[2 * i], by_single[2 * i]) << "instructions of page $" << std::hex << i;
      ASSERT_EQ(by_multi[2 * i + 1], by_single[2 * i + 1]) << "cycles of page $" << std::hex << i;
    }
    EXPECT_GT(insns, 0u);
    expect_same(p.cores[0], p.cores[1]);
  }
}

// A run with a cycle limit stops before the first step once its cycles have
// reached the limit: the same steps as single steps up to that point.
// Each limit, with the switches unread (a run's first step), read and off,
// and with the PC profile on, which sends every step of the run through the
// single step.
TEST(MultiStepRun, CycleLimitEndsTheRunAtTheStepThatReachesIt) {
  const RunCase &rc = kCases[0];
  for (int profile : {-1, 0, 1}) {
    if (profile >= 0)
      env_switch_set(kEnvPhaseMs, profile ? "0" : nullptr);
    interp816_switches_reload();
    if (profile == 0) {
      Pair warm(rc);
      interp816_runOpcode(warm.cores[0]);  // reads the switches
    }
    for (uint64_t limit : {0ull, 1ull, 2ull, 7ull, 50ull, 333ull}) {
      SCOPED_TRACE(testing::Message() << "profile " << profile << ", limit " << limit);
      Pair p(rc);
      uint64_t cycles = 0, steps = 0;
      while (cycles < limit) {
        cycles += (uint64_t)interp816_runOpcode(p.cores[0]);
        steps++;
      }
      if (profile < 0)
        interp816_switches_reload();  // the run starts with them unread again
      const uint64_t insns = interp816_insns_total();
      EXPECT_EQ(interp816_run_cycles(p.cores[1], 100000, limit), cycles);
      EXPECT_EQ(interp816_insns_total() - insns, steps);
      expect_same(p.cores[0], p.cores[1]);
    }
  }
  env_switches_reset();
  interp816_switches_reload();
  // The step count still bounds the run.
  Pair p(rc);
  const uint64_t insns = interp816_insns_total();
  EXPECT_GT(interp816_run_cycles(p.cores[1], 3, 1000000), 0u);
  EXPECT_EQ(interp816_insns_total() - insns, 3u);
}

}  // namespace

// Proves the interpreter equal to the opcode table (snes/op816_table.def):
// every opcode, run once from a set-up state for each width of M and X,
// advances PC by the table's length (or reaches its own target) and charges
// the table's native-mode cycles: its base plus what native mode and a clear
// M or X add.
//
// Units: interp816_runOpcode returns CPU cycles, one per bus or internal
// cycle, with no memory speed in them (its owners turn them into clocks:
// the bridge charges each bus access at its region's speed and each internal
// cycle 6 master clocks, the SA-1 two of its clocks a cycle). The table's
// base cycles are CPU cycles too, so the two compare as they stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "flat_bus.h"
#include "platform/record_fields.h"
#include "snes/interp816.h"
#include "snes/interp816_ops.h"

namespace {

bool one_of(std::string_view mnem, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), mnem) != set.end();
}

// The table's cycles in native mode under M and X (base, native and the
// clear-M and clear-X additions, as the generator charges them); a taken
// branch costs one more.
int table_cycles(const Op816Info &op, bool m8, bool x8, bool taken) {
  return op816_native_cycles(op.opcode, m8, x8) + (taken ? 1 : 0);
}

// Where the interpreter and the table part, kept so that a reviewer sees
// them; the test holds the interpreter to the figure listed here.
struct KnownDifference {
  uint8_t opcode;
  int interp_cycles;
  const char *why;
};
constexpr KnownDifference kKnownDifferences[] = {
    // The table gives COP the emulation-mode 7 and its native column adds
    // nothing; the interpreter charges 8 in either mode (the
    // native figure, with the PB push). BRK, by contrast, it charges 7 in
    // native mode too, as the table does.
    {0x02, 8, "COP: interpreter 8 cycles, table 7"},
};

const KnownDifference *known_difference(uint8_t opcode) {
  for (const KnownDifference &k : kKnownDifferences)
    if (k.opcode == opcode)
      return &k;
  return nullptr;
}

// The set-up: code at $00:8000 with operand bytes $20 $10 $7E (dp $20, abs
// $1020, long $7E:1020, branch offset $20), X = Y = 2, A = 0 (a block move
// copies one byte), D = DB = PB = 0, S = $1FF0. Pointers at dp $20 and the
// words at $1020 lead inside their pages, so no indexed access crosses one.
constexpr uint16_t kStart = 0x8000;
constexpr uint16_t kStack = 0x1FF0;
constexpr uint8_t kOperand[3] = {0x20, 0x10, 0x7E};
constexpr uint8_t kDpBytes[5] = {0x40, 0x10, 0x00, 0x10, 0x00};     // at $0020
constexpr uint8_t kAbsBytes[5] = {0x00, 0x90, 0x05, 0x80, 0xA0};    // at $1020
constexpr uint8_t kStackBytes[3] = {0x34, 0x91, 0x05};              // at $1FF2 (P at $1FF1)

struct Outcome {
  uint16_t pc;
  uint8_t pb;
  int cycles;
  uint16_t s;
};

struct Bench {
  CoreOnBus r;
  bool views;

  explicit Bench(bool with_views) : views(with_views) {}

  static const uint8_t *page_of(void *user, uint32_t addr) {
    return &((FlatBus *)user)->at(addr & 0xFFF000);
  }

  uint16_t word_at(uint32_t a) { return r.bus.get16(a); }
  uint32_t long_at(uint32_t a) { return word_at(a) | (uint32_t)r.bus.at(a + 2) << 16; }

  void set_up(uint8_t opcode, bool m8, bool x8, uint8_t nvzc) {
    std::fill(r.bus.mem.begin(), r.bus.mem.begin() + 0x10000, 0);
    r.core = Interp816{};
    r.core.user = &r.bus;
    r.core.read = flat_read;
    r.core.write = flat_write;
    if (views) {
      // The code view already on the code's page, as after the step
      // before: the step takes the interpreter's in-page form.
      r.core.view_page = page_of;
      r.core.code_view = page_of(&r.bus, kStart);
      r.core.code_view_end = kStart | 0xFFF;
    }
    r.native(kStart);
    r.core.m_flag = m8;
    r.core.x_flag = x8;
    r.core.n_flag = r.core.v_flag = r.core.z_flag = r.core.c_flag = nvzc;
    r.core.S = kStack;
    r.core.X = r.core.Y = 2;
    r.code({opcode, kOperand[0], kOperand[1], kOperand[2]});
    for (int i = 0; i < 5; i++) {
      r.bus.at(0x0020 + i) = kDpBytes[i];
      r.bus.at(0x1020 + i) = kAbsBytes[i];
    }
    r.bus.at(kStack + 1) = interp816_getFlags(&r.core);
    for (int i = 0; i < 3; i++)
      r.bus.at(kStack + 2 + i) = kStackBytes[i];
    r.bus.put16(0xFFE6, 0xA000);  // native BRK vector
    r.bus.put16(0xFFE4, 0xB000);  // native COP vector
  }

  Outcome step() {
    int cycles = r.step();
    return {r.core.PC, r.core.PB, cycles, r.core.S};
  }
};

struct Expect {
  uint16_t pc;
  uint8_t pb;
  bool taken;
  int return_len;  // a call's or interrupt's pushed return, as bytes past the opcode (0: none)
  int return_at;   // where that return lies above the final S
};

bool branch_taken(std::string_view mnem, uint8_t nvzc) {
  return one_of(mnem, {"BPL", "BVC", "BCC", "BNE"}) ? nvzc == 0 : nvzc == 1;
}

// The table's PC after the instruction, or the target of one that moves
// control, from the set-up bytes.
Expect expected_flow(Bench &b, const Op816Info &op, bool m8, bool x8, uint8_t nvzc) {
  const int len = op816_length(op.opcode, m8, x8);
  const uint16_t next = (uint16_t)(kStart + len);
  const uint16_t abs = (uint16_t)(kOperand[0] | kOperand[1] << 8);
  const std::string_view mn = op.mnem;
  if (op.mode == kOp816_rel) {
    bool taken = mn == "BRA" || branch_taken(mn, nvzc);
    return {taken ? (uint16_t)(next + (int8_t)kOperand[0]) : next, 0, taken && mn != "BRA", 0};
  }
  if (mn == "BRL")
    return {(uint16_t)(next + abs), 0, false, 0};
  if (mn == "JMP" && op.mode == kOp816_abs)
    return {abs, 0, false, 0};
  if (mn == "JMP" && op.mode == kOp816_absi)
    return {b.word_at(abs), 0, false, 0};
  if (mn == "JMP" && op.mode == kOp816_absxi)
    return {b.word_at(abs + 2), 0, false, 0};
  if (mn == "JML" && op.mode == kOp816_long)
    return {abs, kOperand[2], false, 0};
  if (mn == "JML" && op.mode == kOp816_absl) {
    uint32_t t = b.long_at(abs);
    return {(uint16_t)t, (uint8_t)(t >> 16), false, 0};
  }
  // A call pushes the address of its own last byte (JSL also PB).
  if (mn == "JSR" && op.mode == kOp816_abs)
    return {abs, 0, false, len - 1, 1};
  if (mn == "JSR" && op.mode == kOp816_absxi)
    return {b.word_at(abs + 2), 0, false, len - 1, 1};
  if (mn == "JSL")
    return {abs, kOperand[2], false, len - 1, 1};
  if (mn == "RTS")
    return {(uint16_t)(b.word_at(kStack + 1) + 1), 0, false, 0};
  if (mn == "RTL")
    return {(uint16_t)(b.word_at(kStack + 1) + 1), b.r.bus.at(kStack + 3), false, 0};
  if (mn == "RTI")
    return {b.word_at(kStack + 2), b.r.bus.at(kStack + 4), false, 0};
  // BRK and COP push the address after their signature byte, under P.
  if (mn == "BRK")
    return {0xA000, 0, false, len, 2};
  if (mn == "COP")
    return {0xB000, 0, false, len, 2};
  return {next, 0, false, 0};
}

std::string describe(const Op816Info &op, bool m8, bool x8, uint8_t nvzc, bool views) {
  char buf[96];
  snprintf(buf, sizeof(buf), "$%02X %.*s %.*s, M=%d X=%d, NVZC=%d, %s", op.opcode, (int)op.mnem.size(),
           op.mnem.data(), (int)kOp816ModeNames[op.mode].size(), kOp816ModeNames[op.mode].data(), m8, x8,
           nvzc, views ? "code view" : "callbacks");
  return buf;
}

// Every opcode in native mode, for each width of M and X and with the
// condition flags all clear and all set (so each branch runs taken and not
// taken), through the callbacks and through a code view (the interpreter's
// two forms of each opcode).
TEST(Interp816OpTable, EveryOpcodeAdvancesAndChargesAsTheTableSays) {
  int runs = 0;
  for (bool views : {false, true}) {
    Bench b(views);
    for (const Op816Info &op : kOp816) {
      for (bool m8 : {true, false}) {
        for (bool x8 : {true, false}) {
          for (uint8_t nvzc : {0, 1}) {
            SCOPED_TRACE(describe(op, m8, x8, nvzc, views));
            b.set_up(op.opcode, m8, x8, nvzc);
            const Expect want = expected_flow(b, op, m8, x8, nvzc);
            const Outcome got = b.step();
            EXPECT_EQ(got.pc, want.pc);
            EXPECT_EQ(got.pb, want.pb);
            if (want.return_len) {
              EXPECT_EQ(b.word_at((uint16_t)(got.s + want.return_at)), kStart + want.return_len);
            }
            const int table = table_cycles(op, m8, x8, want.taken);
            if (const KnownDifference *k = known_difference(op.opcode)) {
              EXPECT_NE(k->interp_cycles, table) << "listed as a difference but agrees: " << k->why;
              EXPECT_EQ(got.cycles, k->interp_cycles) << k->why;
            } else {
              EXPECT_EQ(got.cycles, table);
            }
            runs++;
          }
        }
      }
    }
  }
  EXPECT_EQ(runs, 2 * 256 * 4 * 2);
}

// What a step leaves besides its flow: the registers and flags, its
// cycles, bank 0's memory, the stores the callbacks saw and the reads in
// all (the views serve reads, no store).
struct Leaves {
  std::vector<uint8_t> regs;
  int cycles;
  std::vector<uint8_t> bank0;
  std::vector<BusAccess> stores;
  uint64_t reads;
};

Leaves step_leaves(Bench &b) {
  Leaves l;
  b.r.bus.logging = true;
  b.r.bus.log.clear();
  l.cycles = b.step().cycles;
  l.regs.resize(kInterp816StateSize);
  RecordPack pack{l.regs.data()};
  interp816_fields(b.r.core, pack);
  l.bank0.assign(b.r.bus.mem.begin(), b.r.bus.mem.begin() + 0x10000);
  l.reads = b.r.core.code_reads + b.r.core.data_reads;
  for (const BusAccess &a : b.r.bus.log)
    l.reads += a.kind == 'R' ? 2 : a.kind == 'r' ? 1 : 0;
  l.stores = b.r.bus.writes();
  b.r.bus.logging = false;
  return l;
}

// Every opcode in native mode, for each width of M and X and with the
// condition flags all clear and all set, leaves through a code view (the
// forms built for a width, the tries through the views) what it leaves
// through the callbacks, where each body reads its widths from the record.
TEST(Interp816OpTable, EveryOpcodeLeavesTheSameThroughACodeView) {
  Bench plain(false), viewed(true);
  for (const Op816Info &op : kOp816) {
    for (bool m8 : {true, false}) {
      for (bool x8 : {true, false}) {
        for (uint8_t nvzc : {0, 1}) {
          SCOPED_TRACE(describe(op, m8, x8, nvzc, true));
          plain.set_up(op.opcode, m8, x8, nvzc);
          viewed.set_up(op.opcode, m8, x8, nvzc);
          const Leaves want = step_leaves(plain);
          const Leaves got = step_leaves(viewed);
          EXPECT_EQ(got.regs, want.regs);
          EXPECT_EQ(got.cycles, want.cycles);
          EXPECT_TRUE(got.bank0 == want.bank0) << "memory";
          EXPECT_EQ(got.stores, want.stores);
          EXPECT_EQ(got.reads, want.reads);
        }
      }
    }
  }
}

// WAI and STP run like any opcode here; what they leave is their state byte.
TEST(Interp816OpTable, WaitAndStopSetTheirStateByte) {
  Bench b(false);
  b.set_up(op816_opcode("WAI", kOp816_imp), true, true, 0);
  b.step();
  EXPECT_EQ(b.r.core.waiting, 1);
  EXPECT_EQ(b.r.core.stopped, 0);
  b.set_up(op816_opcode("STP", kOp816_imp), true, true, 0);
  b.step();
  EXPECT_EQ(b.r.core.stopped, 1);
  EXPECT_EQ(b.r.core.waiting, 0);
}

}  // namespace

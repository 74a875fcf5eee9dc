// Proves the width table (g_interp816_run_in_page_mx) equal to the opcode
// table it stands beside (g_interp816_run_in_page): every opcode, from one
// set-up state for each width of M and X, in emulation mode, with the
// condition and decimal flags clear and set, with data and store views and
// with the code view alone, leaves through its entry for the record's
// widths what it leaves through the opcode's own function: the registers
// and flags, the cycles and counted instructions, memory, every callback
// access, the views' state and counts and the store gate's fields. And a
// table with one entry built for the wrong width fails that comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "flat_bus.h"
#include "platform/record_fields.h"
#include "snes/interp816.h"
#include "snes/interp816_ops.h"

namespace {

typedef std::array<Interp816RunFetchedFn, 1024> WidthTable;

constexpr uint16_t kStart = 0x8000;
// dp $00, abs $1000, long $7E:1000, branch offset 0: with X = $FF an indexed
// absolute access stays in its page at either X width, so X's width shows in
// the cycles, and INX, DEY and the like wrap only at 8 bits.
constexpr uint8_t kOperand[3] = {0x00, 0x10, 0x7E};

struct Owner {
  FlatBus bus;
  Interp816 core{};
  bool data_views = false;
  uint32_t open = 1;
  uint32_t accesses = 0, calm = 0;
  uint64_t clocks = 0, epoch = 0;
  uint32_t bus_address = 0;
  uint8_t open_bus = 0;
  Interp816StoreGate gate{};
};

// Views of every page, or of the code's page alone.
const uint8_t *owner_page(void *u, uint32_t a) {
  Owner *o = (Owner *)u;
  if (!o->data_views && (a & 0xFFF000) != kStart)
    return nullptr;
  return &o->bus.at(a & 0xFFF000);
}

// A case: the widths, emulation mode, the condition flags (all clear or all
// set), D, and whether the core has data and store views.
struct Case {
  bool m8, x8, emu;
  uint8_t nvzc;
  uint8_t decimal;
  bool views;
};

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (bool views : {false, true})
    for (uint8_t nvzc : {0, 1})
      for (uint8_t decimal : {0, 1}) {
        for (bool m8 : {true, false})
          for (bool x8 : {true, false})
            cases.push_back({m8, x8, false, nvzc, decimal, views});
        cases.push_back({true, true, true, nvzc, decimal, views});
      }
  return cases;
}

std::string describe(uint8_t opcode, const Case &k) {
  const Op816Info &op = kOp816[opcode];
  char buf[128];
  snprintf(buf, sizeof(buf), "$%02X %.*s %.*s, %s M=%d X=%d, NVZC=%d, D=%d, %s", opcode, (int)op.mnem.size(),
           op.mnem.data(), (int)kOp816ModeNames[op.mode].size(), kOp816ModeNames[op.mode].data(),
           k.emu ? "emulation" : "native", k.m8, k.x8, k.nvzc, k.decimal,
           k.views ? "data and store views" : "code view alone");
  return buf;
}

// Bank 0 holds a pattern (pointers, stack and vectors lead all over the bank,
// reads see non-zero data), the code sits at $00:8000 in its code view.
void set_up(Owner &o, uint8_t opcode, const Case &k) {
  static const std::vector<uint8_t> kPattern = [] {
    std::vector<uint8_t> p(0x10000);
    for (uint32_t a = 0; a < 0x10000; a++)
      p[a] = (uint8_t)(a * 37 + (a >> 8) * 11 + 5);
    return p;
  }();
  std::copy(kPattern.begin(), kPattern.end(), o.bus.mem.begin());
  o.bus.put(kStart, {opcode, kOperand[0], kOperand[1], kOperand[2]});
  o.bus.log.clear();
  o.bus.logging = true;
  o.data_views = k.views;
  o.open = 1;
  o.accesses = o.calm = 0;
  o.clocks = o.epoch = 0;
  o.bus_address = 0;
  o.open_bus = 0;
  o.gate = {&o.open, (uintptr_t)&o.bus.at(0), 0x10000, {&o.accesses, &o.calm}, &o.clocks, &o.epoch,
            &o.bus_address, &o.open_bus, 6};

  Interp816 &c = o.core;
  c = Interp816{};
  c.user = &o;
  c.read = [](void *u, uint32_t a) { return flat_read(&((Owner *)u)->bus, a); };
  c.write = [](void *u, uint32_t a, uint8_t v) { flat_write(&((Owner *)u)->bus, a, v); };
  c.view_page = owner_page;
  c.code_view = &o.bus.at(kStart);
  c.code_view_end = kStart | 0xFFF;
  c.PC = kStart;
  c.e_flag = k.emu;
  c.m_flag = k.m8;
  c.x_flag = k.x8;
  c.n_flag = c.v_flag = c.z_flag = c.c_flag = k.nvzc;
  c.d_flag = k.decimal;
  c.i_flag = 1;
  c.S = k.emu ? 0x01F0 : 0x1FF0;
  c.A = 0x80FF;
  c.X = 0x00FF;
  c.Y = 0x0000;
  c.D = 0;
  c.DB = 0;
  c.PB = 0;
  if (k.views) {
    // The long operand's page is the data view already, so that a long
    // read's try through the views alone gets through; the low RAM's page
    // and the absolute operand's page take stores.
    c.data_view = &o.bus.at(0x7E1000);
    c.data_view_end = 0x7E1FFF;
    interp816_give_store_view(&c, &o.gate, 0x000000, &o.bus.at(0x000000));
    interp816_give_store_view(&c, &o.gate, 0x001000, &o.bus.at(0x001000));
  }
}

// What a step leaves, as text lines, so that a difference names its field.
std::vector<std::string> leaves(Owner &o, int cycles, uint64_t insns, uint64_t counted) {
  std::vector<std::string> out;
  auto add = [&](const char *name, unsigned long long v) {
    char buf[96];
    snprintf(buf, sizeof(buf), "%s %llX", name, v);
    out.push_back(buf);
  };
  const Interp816 &c = o.core;
  const uint8_t *base = &o.bus.at(0);
  auto offset = [&](const uint8_t *p) -> unsigned long long { return p ? (unsigned long long)(p - base) : ~0ull; };
  add("cycles", (unsigned)cycles);
  add("instructions counted", insns);
  add("cycles counted", counted);
  std::vector<uint8_t> regs(kInterp816StateSize);
  RecordPack pack{regs.data()};
  interp816_fields(c, pack);
  for (size_t i = 0; i < regs.size(); i++) {
    char name[40];
    snprintf(name, sizeof(name), "record byte %zu", i);
    add(name, regs[i]);
  }
  add("code view", offset(c.code_view));
  add("code view end", c.code_view_end);
  add("code in gate", c.code_in_gate);
  add("code view before", offset(c.code_view_prior));
  add("code view before end", c.code_view_prior_end);
  add("code before in gate", c.code_prior_in_gate);
  add("code blind end", c.code_blind_end);
  add("data view", offset(c.data_view));
  add("data view end", c.data_view_end);
  for (int i = 0; i < 8; i++) {
    add("data blind end", c.data_blind_end[i]);
    add("store view", offset(c.store_view[i]));
    add("store view end", c.store_view_end[i]);
  }
  add("data blind latest", c.data_blind_latest);
  add("code reads", c.code_reads);
  add("data reads", c.data_reads);
  add("view last", c.view_last);
  add("view byte", c.view_byte);
  add("gate accesses", o.accesses);
  add("gate calm accesses", o.calm);
  add("gate clocks", o.clocks);
  add("gate epoch", o.epoch);
  add("gate bus address", o.bus_address);
  add("gate open bus", o.open_bus);
  for (const BusAccess &a : o.bus.log) {
    char buf[64];
    snprintf(buf, sizeof(buf), "callback %c $%06X/$%06X=%04X%s", a.kind, a.lo, a.hi, a.value,
             a.high_first ? " high first" : "");
    out.push_back(buf);
  }
  uint64_t h = 14695981039346656037ull;
  for (uint32_t a = 0; a < 0x10000; a += 8) {
    uint64_t w;
    memcpy(&w, &o.bus.mem[a], sizeof(w));
    h = (h ^ w) * 1099511628211ull;
  }
  add("bank 0 hash", h);
  return out;
}

// One step through fn, as the run core's step takes one in the code view's
// page; what it leaves. The callbacks' stores outside bank 0 are undone
// after (the set-up rewrites bank 0), so that each step starts from the
// same memory.
std::vector<std::string> step_through(Owner &o, uint8_t opcode, const Case &k, Interp816RunFetchedFn fn) {
  set_up(o, opcode, k);
  const uint32_t pc24 = kStart;
  const uint64_t insns = interp816_insns_total(), counted = interp816_cycles_total();
  const uint8_t *at = o.core.code_view + (pc24 + 0xFFF - o.core.code_view_end);
  g_interp816_cur_pc = pc24;
  const int cycles = fn(&o.core, pc24, at);
  std::vector<std::string> seen =
      leaves(o, cycles, interp816_insns_total() - insns, interp816_cycles_total() - counted);
  for (const BusAccess &a : o.bus.log)
    if (a.kind == 'w' && a.lo > 0xFFFF)
      o.bus.at(a.lo) = 0;
  o.bus.logging = false;
  return seen;
}

// The width table's index of op under M and X.
constexpr uint32_t index_of(int op, bool m8, bool x8) { return (uint32_t)op | (uint32_t)m8 << 8 | (uint32_t)x8 << 9; }

// The first opcode and case (of opcodes, all when empty) where table's entry
// for the record's widths leaves other than the opcode's function, with the
// first field that differs; empty where there is none.
std::string first_difference(const WidthTable &table, const std::vector<int> &opcodes = {}) {
  Owner o;
  std::vector<int> ops = opcodes;
  if (ops.empty())
    for (int op = 0; op < 256; op++)
      ops.push_back(op);
  for (int op : ops) {
    for (const Case &k : all_cases()) {
      const uint32_t index = index_of(op, k.m8, k.x8);
      const std::vector<std::string> want = step_through(o, (uint8_t)op, k, g_interp816_run_in_page[op]);
      const std::vector<std::string> got = step_through(o, (uint8_t)op, k, table[index]);
      if (got == want)
        continue;
      auto at = std::mismatch(want.begin(), want.end(), got.begin(), got.end());
      return describe((uint8_t)op, k) + ": want " + (at.first != want.end() ? *at.first : "nothing") + ", got " +
             (at.second != got.end() ? *at.second : "nothing");
    }
  }
  return "";
}

WidthTable width_table() {
  WidthTable t;
  std::copy(g_interp816_run_in_page_mx, g_interp816_run_in_page_mx + 1024, t.begin());
  return t;
}

TEST(Interp816WidthTable, EveryEntryLeavesWhatTheOpcodeFunctionLeaves) {
  EXPECT_EQ(first_difference(width_table()), "");
}

// An entry where one step serves every width is that step.
TEST(Interp816WidthTable, AnOpcodeWithOneStepHasItAtEveryWidth) {
  for (uint8_t op : {op816_opcode("NOP", kOp816_imp), op816_opcode("JMP", kOp816_abs),
                     op816_opcode("REP", kOp816_imm8), op816_opcode("BNE", kOp816_rel)}) {
    SCOPED_TRACE(op);
    for (uint32_t widths = 0; widths < 4; widths++)
      EXPECT_EQ(g_interp816_run_in_page_mx[op | widths << 8], g_interp816_run_in_page[op]);
  }
}

// Faults planted in a copy of the table, each an entry built for other
// widths than its index names: the comparison above finds each.
struct Planted {
  const char *what;
  uint32_t index;  // the entry replaced
  uint32_t from;   // the entry put there
};

TEST(Interp816WidthTable, AnEntryForTheWrongWidthsIsFound) {
  const uint8_t inx = op816_opcode("INX", kOp816_imp);
  const uint8_t dey = op816_opcode("DEY", kOp816_imp);
  const uint8_t lda_long = op816_opcode("LDA", kOp816_long);
  const uint8_t sta_dp = op816_opcode("STA", kOp816_dp);
  const uint8_t lda_absx = op816_opcode("LDA", kOp816_absx);
  const uint8_t asl_acc = op816_opcode("ASL", kOp816_acc);
  const Planted planted[] = {
      {"INX at 16-bit X built for 8-bit X", index_of(inx, true, false), index_of(inx, true, true)},
      {"DEY at 8-bit X built for 16-bit X", index_of(dey, false, true), index_of(dey, false, false)},
      {"LDA long's try at 8-bit A built for 16-bit A", index_of(lda_long, true, true), index_of(lda_long, false, true)},
      {"STA dp's try at 16-bit A built for 8-bit A", index_of(sta_dp, false, false), index_of(sta_dp, true, false)},
      {"LDA abs,X at 16-bit X built for 8-bit X", index_of(lda_absx, true, false), index_of(lda_absx, true, true)},
      {"LDA abs,X at 8-bit A built for 16-bit A", index_of(lda_absx, true, true), index_of(lda_absx, false, true)},
      {"ASL A at 16-bit A built for 8-bit A", index_of(asl_acc, false, true), index_of(asl_acc, true, true)},
  };
  for (const Planted &p : planted) {
    SCOPED_TRACE(p.what);
    WidthTable t = width_table();
    ASSERT_NE(t[p.index], t[p.from]) << "the planted entry must be another function";
    t[p.index] = t[p.from];
    EXPECT_NE(first_difference(t, {(int)(p.index & 0xFF)}), "");
  }
}

}  // namespace

// Checks the range tests share: fixtures that put the machine back after
// each test, the row and alias check of a range's entries, and the call of
// an alias in a given flag state.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "harness.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"

// Declares a generated entry's variant v and its plain alias, p being the
// name's prefix (fn or bank), b the bank and a the address in it.
#define KVL_DECLARE_ENTRY(p, b, a, v)         \
  uint32_t p##_##b##_##a##_##v(CpuState *cpu); \
  void p##_##b##_##a(CpuState *cpu);

namespace gamecode {

// Shuts the machine down after each test, so a test that stops at a failed
// assertion still leaves the next one a fresh boot.
class ShutdownAfterEach : public ::testing::Test {
 protected:
  void TearDown() override { Shutdown(); }
};

// The same, and drops a master-clock deadline a test set.
class ShutdownClearingDeadline : public ::testing::Test {
 protected:
  void TearDown() override {
    interp_bridge_set_master_deadline(0);
    Shutdown();
  }
};

// The same, and drops a pre-opcode hook a test set as well.
class ShutdownClearingDeadlineAndHook : public ::testing::Test {
 protected:
  void TearDown() override {
    interp_bridge_set_master_deadline(0);
    interp_bridge_set_pre_opcode_hook(0, nullptr);
    Shutdown();
  }
};

// The run stayed native and came back to its caller: no interpreter entry,
// S back at the top and no native frame left open.
inline void ExpectNativeReturn(const RunResult &r) {
  EXPECT_EQ(r.tier_calls, 0);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.stack_depth, 0);
}

// One entry of a range: its address, its row's slot, the row's function
// (null: the row holds none, the interpreter runs the entry) and the entry's
// plain alias.
struct RowAlias {
  uint32_t addr;
  int slot;
  RecompFn fn;
  void (*alias)(CpuState *);
};
// Every entry's row holds only its function, and every entry has its alias;
// answers how many entries it checked.
inline size_t ExpectRowsAndAliases(std::initializer_list<RowAlias> rows) {
  for (const RowAlias &e : rows) {
    EXPECT_TRUE(RowHoldsOnly(e.addr, e.slot, e.fn)) << std::hex << e.addr;
    EXPECT_NE(e.alias, nullptr) << std::hex << e.addr;
  }
  return rows.size();
}

// A flag state an alias is entered in, and whether the alias should run the
// native variant there (else the interpreter).
struct FlagCase {
  uint8_t m, xf;
  bool native;
};
// An entry compiled for 8-bit A and 16-bit index only.
inline constexpr FlagCase kM1X0Only[] = {{1, 0, true}, {0, 0, false}, {1, 1, false}};
// The same for one of several aliases.
struct AliasFlagCase {
  void (*alias)(CpuState *);
  uint8_t m, xf;
  bool native;
};

// Who calls the alias: the host (the return EnterState sets up stays valid)
// or a guest caller the native side cannot return to directly.
enum class AliasCaller { kHost, kGuest };

// Boots, enters st with PB = pb and calls alias under the harness's bound;
// answers how many entries the interpreter ran. The caller checks the end
// state and shuts the machine down.
inline int RunAlias(const GuestState &st, uint8_t pb, void (*alias)(CpuState *),
                    AliasCaller caller = AliasCaller::kGuest) {
  BootNative();
  EnterState(st);
  g_cpu.PB = pb;
  if (caller == AliasCaller::kGuest) g_cpu.host_return_valid = 0;
  interp_tier_reset_hit_count();
  CallAliasUnderBound(alias);
  return interp_tier_hit_count();
}

// One case of a sprite column run of bank 01 (the large entries of $FD2C,
// the small ones of $FDFA): the first entry index $E6, the entry count
// less one, the field byte $E8 and the X position, and what the run leaves
// in $F0 and $E8 and writes to the high table.
struct ColumnCase {
  uint8_t e6, count, e8;
  uint16_t x_pos;
  uint8_t f0_after, e8_after;
  std::vector<std::pair<uint16_t, uint8_t>> table;  // high-table bytes written
};
// What a column run leaves whatever its entries' size, its direct page at
// dp: $E6 past the entries, $F0 and $E8, the high table ($77 where the run
// wrote nothing), the $55 after the last entry, X and $FC at the next entry,
// Y kept and M1X0.
inline void ExpectColumnBookkeeping(const RunResult &r, const ColumnCase &c, uint32_t dp) {
  const int n = c.count + 1;
  EXPECT_EQ(r.ram[dp + 0xE6], (uint8_t)(c.e6 + n));
  EXPECT_EQ(r.ram[dp + 0xF0], c.f0_after);
  EXPECT_EQ(r.ram[dp + 0xE8], c.e8_after);
  for (uint32_t a = 0x0308; a < 0x0320; ++a) {
    uint8_t want = 0x77;
    for (auto &t : c.table)
      if (t.first == a) want = t.second;
    EXPECT_EQ(r.ram[a], want) << std::hex << a;
  }
  EXPECT_EQ(r.ram[0x0180 + 4 * (c.e6 + n)], 0x55);
  EXPECT_EQ(r.x, 4 * (c.e6 + n));
  EXPECT_EQ(Word(r, dp + 0xFC), r.x);
  EXPECT_EQ(r.y, 0x4321);
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(r.xf, 0);
}

// Where a run of the command interpreter $00:D050 stopped at a master-clock
// deadline: the resume address, the cycles run up to it, A, Y and (when
// asked for) work RAM.
struct StreamYield {
  uint32_t pc;
  uint64_t cycles;
  uint16_t a, y;
  std::vector<uint8_t> ram;
};
// Runs `SEP #$30; JSR $D050; BRA *` at $00:1800 from st once for each
// deadline k master clocks in, k = 0, step, 2 * step ... below clocks, and
// lists the runs that yielded. No run may leave a native frame open.
inline std::vector<StreamYield> StreamYieldsAlong(const GuestState &st, int clocks, int step, bool keep_ram) {
  std::vector<StreamYield> out;
  static const uint8_t code[] = {0xE2, 0x30, 0x20, 0x50, 0xD0, 0x80, 0xFE};
  for (int k = 0; k < clocks; k += step) {
    BootNative();
    EnterState(st);
    memcpy(g_ram + 0x1800, code, sizeof code);
    g_cpu.S = kStackTop;
    g_cpu.host_return_valid = 0;
    const uint64_t c0 = g_cpu.cycles;
    interp_bridge_set_master_deadline(g_cpu.master_clock + (uint64_t)k);
    uint32_t r = RunUntilQuiescentBounded(0x001800);
    interp_bridge_set_master_deadline(0);
    if (r == 1)
      out.push_back({interp_bridge_lle_resume_pc(), g_cpu.cycles - c0, g_cpu.A, g_cpu.Y,
                     keep_ram ? std::vector<uint8_t>(g_ram, g_ram + 0x20000) : std::vector<uint8_t>()});
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    EXPECT_EQ(native_tail_depth(), 0u);
    Shutdown();
  }
  return out;
}
// The first of the yields at pc, null where none is.
inline const StreamYield *FirstAt(const std::vector<StreamYield> &ys, uint32_t pc) {
  for (const StreamYield &y : ys)
    if (y.pc == pc) return &y;
  return nullptr;
}

}  // namespace gamecode

// Dispatch lookup: variants by flags, the bank $80 mirror retry, computed
// returns, RAM-routine guards and the entry reasons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/program_module.h"
#include "runtime/rtl_io.h"
#include "snes/snes.h"
#include "support/rom_builder.h"

namespace {

int s_calls[4];
uint32_t fn_m0x0(CpuState *) { s_calls[0]++; return 0; }
uint32_t fn_m0x1(CpuState *) { s_calls[1]++; return 0; }
uint32_t fn_m1x0(CpuState *) { s_calls[2]++; return 5; }
uint32_t fn_m1x1(CpuState *) { s_calls[3]++; return 0; }

const DispatchEntry kTable[] = {
    {0x009000, 0, {fn_m0x0, fn_m0x1, fn_m1x0, fn_m1x1}, 0},
    {0x009100, 0, {nullptr, nullptr, fn_m1x0, nullptr}, 2},
    {0x009200, kDispatchInterruptTime, {nullptr, nullptr, fn_m1x0, nullptr}, 0},
    {0x400000 | 0x9000, 0, {fn_m0x0, fn_m0x0, fn_m0x0, fn_m0x0}, 0},
    {0x7E2000, 0, {fn_m0x0, fn_m0x0, fn_m0x0, fn_m0x0}, 0},
    {0x7E3000, 0, {fn_m0x0, fn_m0x0, fn_m0x0, fn_m0x0}, 0},
    {0x807000, 0, {fn_m0x0, fn_m0x0, fn_m0x0, fn_m0x0}, 0},
    {0xC08000, 0, {nullptr, nullptr, nullptr, nullptr}, 0},
};
constexpr uint32_t kTableCount = sizeof(kTable) / sizeof(kTable[0]);

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    RomSpec romspec;
    TestRomImage rom = build_rom(romspec);
    ASSERT_NE(SnesInit(rom.bytes.data(), rom.bytes.size()), nullptr);
    cpu_select_program(kTable, kTableCount, guards_, guard_count_);
    memset(s_calls, 0, sizeof(s_calls));
  }
  void TearDown() override { cpu_select_program(nullptr, 0, nullptr, 0); }
  void flags(int m, int x) {
    g_cpu.m_flag = (uint8_t)m;
    g_cpu.x_flag = (uint8_t)x;
  }
  const RamRoutineGuard *guards_ = nullptr;
  uint32_t guard_count_ = 0;
};

TEST_F(Dispatch, VariantFollowsMAndX) {
  const RecompFn expect[4] = {fn_m0x0, fn_m0x1, fn_m1x0, fn_m1x1};
  for (int m = 0; m < 2; ++m)
    for (int x = 0; x < 2; ++x) {
      flags(m, x);
      EXPECT_EQ(_cpu_dispatch_lookup(&g_cpu, 0x009000), expect[m << 1 | x]);
    }
  flags(0, 0);
  EXPECT_EQ(_cpu_dispatch_lookup(&g_cpu, 0x009100), nullptr);  // null variant: no other row tried
  EXPECT_EQ(_cpu_dispatch_lookup(&g_cpu, 0x009001), nullptr);
}

// Only a row marked interrupt-time gives its live variant to the interrupt
// entries, through the bank $80 mirror too; a flag state without a variant
// gives none.
TEST_F(Dispatch, InterruptTimeLookupFindsOnlyMarkedRowsWithTheLiveVariant) {
  struct Case {
    uint32_t addr;
    int m, x;
    RecompFn expect;
  };
  const Case cases[] = {
      {0x009200, 1, 0, fn_m1x0}, {0x809200, 1, 0, fn_m1x0}, {0x009200, 0, 0, nullptr},
      {0x009000, 1, 0, nullptr}, {0x009100, 1, 0, nullptr}, {0x009201, 1, 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.addr << " m=" << c.m << " x=" << c.x);
    flags(c.m, c.x);
    EXPECT_EQ(cpu_dispatch_interrupt_time(&g_cpu, c.addr), c.expect);
  }
}

TEST_F(Dispatch, PairedBounceSetsTheReturnSizeAndCounts) {
  flags(1, 0);
  uint64_t hits0, falls0, hits1, falls1;
  cpu_dispatch_found_totals(&hits0, &falls0);
  EXPECT_EQ(cpu_dispatch_pc_paired(&g_cpu, 0x009000, 3), 5u);
  EXPECT_EQ(g_cpu.host_return_valid, 3);
  EXPECT_EQ(cpu_dispatch_pc_paired(&g_cpu, 0x00A000, 2), 0u);
  cpu_dispatch_found_totals(&hits1, &falls1);
  EXPECT_EQ(hits1 - hits0, 1u);
  EXPECT_EQ(falls1 - falls0, 1u);
}

TEST_F(Dispatch, MirrorRetryWhenBothBanksMapTheSameRom) {
  flags(0, 0);
  EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x809000), 1);
  EXPECT_EQ(cpu_dispatch_pc_paired(&g_cpu, 0x809000, 3), 0u);
  EXPECT_EQ(s_calls[0], 1);
  // Never mirrored: below $8000, or banks with bit 6 set.
  EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x007000), 0);
  EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0xC09000), 0);
  // The inline argument count follows the mirror too.
  EXPECT_EQ(cpu_dispatch_inline_arg_bytes(0x809100), 2);
  EXPECT_EQ(cpu_dispatch_inline_arg_bytes(0x00A000), 0);
}

TEST_F(Dispatch, NoMirrorWithoutTheSameRomByte) {
  // A machine without a ROM maps nothing, so the two banks never match.
  ASSERT_NE(SnesInit(nullptr, 0), nullptr);
  cpu_select_program(kTable, kTableCount, nullptr, 0);
  flags(0, 0);
  EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x009000), 1);
  EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x809000), 0);
}

TEST_F(Dispatch, ComputedReturnToANativeVariant) {
  flags(0, 1);
  g_cpu.host_return_valid = 3;
  EXPECT_EQ(cpu_dispatch_pc_from(&g_cpu, 0x009000, 0x1FF0, 0x008123), 0u);
  EXPECT_EQ(s_calls[1], 1);
  EXPECT_EQ(g_cpu.host_return_valid, 0);
  EXPECT_EQ(g_cpu.PB, 0x00);
  // Through the mirror: PB is the bank asked for.
  EXPECT_EQ(cpu_dispatch_pc_from(&g_cpu, 0x809000, 0x1FF0, 0x008123), 0u);
  EXPECT_EQ(g_cpu.PB, 0x80);
}

TEST_F(Dispatch, ComputedReturnWithoutARowResetsS) {
  flags(0, 0);
  g_cpu.S = 0x1F00;
  g_cpu.PB = 0;
  uint64_t falls0, falls1;
  cpu_dispatch_found_totals(nullptr, &falls0);
  EXPECT_EQ(cpu_dispatch_pc_from(&g_cpu, 0xC12345, 0x1FF3, 0x008000), 0u);
  EXPECT_EQ(g_cpu.S, 0x1FF3);
  EXPECT_EQ(g_cpu.PB, 0xC1);
  cpu_dispatch_found_totals(nullptr, &falls1);
  EXPECT_EQ(falls1 - falls0, 1u);
}

TEST_F(Dispatch, ComputedReturnToARowWithoutVariantsLeavesSToTheInterpreter) {
  // $C0:8000 has a row with no variant and is never mirrored: the return goes
  // to the interpreter, which owns S from here.
  flags(1, 1);
  g_cpu.S = 0x1F00;
  g_cpu.host_return_valid = 2;
  cpu_dispatch_pc_from(&g_cpu, 0xC08000, 0x1FF3, 0x008000);
  EXPECT_EQ(g_cpu.host_return_valid, 0);
  EXPECT_EQ(g_cpu.PB, 0xC0);
}

TEST_F(Dispatch, EntryReasons) {
  struct Case {
    uint32_t addr;
    int index;
    const char *reason;
  } cases[] = {
      {0x00A000, 0, "missing_entry"},
      {0x009100, 0, "missing_exact_variant"},  // another index has a variant
      {0x009100, 2, "compiled_entry_available_check_policy"},
      {0x809000, 3, "compiled_entry_available_check_policy"},  // mirrored
      {0x7E2000, 0, "ram_guard_missing"},
  };
  for (const Case &c : cases)
    EXPECT_STREQ(cpu_dispatch_entry_reason(c.addr, c.index), c.reason) << std::hex << c.addr;
}

const RamRoutineGuard kGuards[] = {
    {0x7E2000, 4, 0},  // hash filled in by the test
    {0x7E3000, 4, 0x12345678},
};

class Guards : public Dispatch {
 protected:
  void SetUp() override {
    static RamRoutineGuard g[2];
    memcpy(g, kGuards, sizeof(g));
    const uint8_t bytes[4] = {0xA9, 0x01, 0x60, 0xEA};
    g[0].hash = fnv1a32(bytes, 4);
    guards_ = g;
    guard_count_ = 2;
    Dispatch::SetUp();  // the hard reset clears work RAM
    memcpy(g_ram + 0x2000, bytes, 4);
    memset(g_ram + 0x3000, 0, 4);
    flags(0, 0);
  }
};

TEST_F(Guards, MatchingBytesRunNatively) {
  EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x7E2000), 1);
  EXPECT_STREQ(cpu_dispatch_entry_reason(0x7E2000, 0), "compiled_entry_available_check_policy");
  g_ram[0x2001] = 0x02;  // the routine changed in work RAM
  testing::internal::CaptureStderr();
  EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x7E2000), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(cpu_dispatch_entry_reason(0x7E2000, 0), "ram_guard_mismatch");
}

TEST_F(Guards, RefusalMessagesAreRateLimited) {
  std::vector<std::string> lines;
  for (int i = 0; i < 4; ++i) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x7E3000), 0);
    lines.push_back(testing::internal::GetCapturedStderr());
  }
  uint32_t live = fnv1a32(g_ram + 0x3000, 4);
  char expect[256];
  snprintf(expect, sizeof(expect),
           "[ram-guard] $7E3000 live WRAM bytes no longer match the recompiled snapshot (expected FNV "
           "12345678, got %08X); running interpreter floor [x1]\n",
           live);
  EXPECT_EQ(lines[0], expect);
  EXPECT_NE(lines[1].find("[x2]"), std::string::npos);
  EXPECT_EQ(lines[2], "");
  EXPECT_NE(lines[3].find("[x4]\n"), std::string::npos);
}

TEST_F(Guards, SelectedProgramWithoutGuardsRefusesWorkRamEntries) {
  cpu_select_program(kTable, kTableCount, nullptr, 0);
  testing::internal::CaptureStderr();
  g_cpu.m_flag = 0;
  EXPECT_EQ(_cpu_dispatch_lookup(&g_cpu, 0x7E2000), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[ram-guard] $7E2000 has an AOT body but no guard record; refusing to bounce, "
                     "running interpreter floor [x"),
            std::string::npos)
      << err;
}

// The refusal log keeps 32 addresses; a new address after that counts on the
// first row and is named in that row's messages.
TEST_F(Dispatch, FullRefusalLogCountsNewAddressesOnItsFirstRow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the log is process-wide
  static DispatchEntry rows[35];
  for (int i = 0; i < 35; ++i)
    rows[i] = {0x7E2000u + (uint32_t)i * 16, 0, {fn_m0x0, fn_m0x0, fn_m0x0, fn_m0x0}, 0};
  std::string expected;
  auto line = [](uint32_t addr, int hits) {
    char buf[160];
    snprintf(buf, sizeof(buf),
             "[ram-guard] $%06X has an AOT body but no guard record; refusing to bounce, running "
             "interpreter floor [x%d]\n",
             addr, hits);
    return std::string(buf);
  };
  for (int i = 0; i < 32; ++i) expected += line(rows[i].addr, 1);
  expected += line(rows[32].addr, 2);  // the first row's count, now 2
  expected += line(rows[34].addr, 4);  // 3 is silent, 4 prints
  // The machine bring-up of SetUp has its own line before these.
  std::string pattern;
  for (char c : expected) {
    if (strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
    pattern += c;
  }
  pattern += "$";
  EXPECT_EXIT(
      {
        cpu_select_program(rows, 35, nullptr, 0);
        for (int i = 0; i < 35; ++i)
          if (_cpu_dispatch_lookup(&g_cpu, rows[i].addr)) exit(3);
        exit(0);
      },
      testing::ExitedWithCode(0), pattern);
}

}  // namespace

// Every compiled variant of every dispatch row of the generated program, run
// from the same states once in the interpreter and once natively: registers,
// flags, work RAM, the ordered I/O register writes, the guest call stack depth
// and the cycle count must agree. Settings per entry come from the ".cases"
// files beside the range configurations, so a new range needs configuration,
// not test code.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "harness.h"
#include "runtime/native_template.h"
#include "watchdog_loops.h"

uint32_t fn_01_A7A6_M1X0(CpuState *cpu);

namespace gamecode {
namespace {

class Differential : public ::testing::Test {
 protected:
  void TearDown() override { Shutdown(); }
};

std::vector<CaseSpec> LoadOrFail() {
  std::vector<CaseSpec> cases;
  std::string error;
  EXPECT_TRUE(LoadCases(CaseConfigDir(), &cases, &error)) << error;
  return cases;
}

std::string Hex(uint32_t v, int digits) {
  char buf[16];
  snprintf(buf, sizeof buf, "$%0*X", digits, v);
  return buf;
}

// Differences between two end states, as readable lines (at most a few of
// each kind).
std::vector<std::string> Compare(const RunResult &in, const RunResult &nat, const CaseSpec &setting) {
  std::vector<std::string> d;
  auto reg = [&](const char *name, uint32_t a, uint32_t b, int digits) {
    if (a != b) d.push_back(std::string(name) + ": interpreter " + Hex(a, digits) + ", native " + Hex(b, digits));
  };
  reg("A", in.a, nat.a, 4);
  reg("X", in.x, nat.x, 4);
  reg("Y", in.y, nat.y, 4);
  reg("D", in.d, nat.d, 4);
  reg("DB", in.db, nat.db, 2);
  reg("PB", in.pb, nat.pb, 2);
  reg("N", in.n, nat.n, 1);
  reg("V", in.v, nat.v, 1);
  reg("M", in.m, nat.m, 1);
  reg("Xf", in.xf, nat.xf, 1);
  reg("Dec", in.dec, nat.dec, 1);
  reg("I", in.i, nat.i, 1);
  reg("Z", in.z, nat.z, 1);
  reg("C", in.c, nat.c, 1);
  reg("E", in.e, nat.e, 1);
  reg("stack depth", (uint32_t)in.stack_depth, (uint32_t)nat.stack_depth, 2);
  if (setting.stack_abandon) {
    // The native body ends in the runtime's abandon, which leaves S at the
    // entry S plus the caller's return size; the interpreter runs on.
    reg("native S after abandon", (uint16_t)(nat.s_at_entry + 2), nat.s, 4);
  } else {
    reg("S", in.s, nat.s, 4);
    reg("result (interpreter)", setting.result, in.result, 8);
    if (setting.compare_time) reg("cycles", (uint32_t)in.cycles, (uint32_t)nat.cycles, 8);
  }
  reg("result (native)", setting.result, nat.result, 8);
  int shown = 0;
  // Equal memories (most runs) have no byte to list: one comparison each
  // instead of a byte loop over 128 KiB in an unoptimised test program.
  const size_t ram_bytes = in.ram == nat.ram ? 0 : std::min(in.ram.size(), nat.ram.size());
  const size_t sram_bytes = in.sram == nat.sram ? 0 : std::min(in.sram.size(), nat.sram.size());
  for (size_t i = 0; i < ram_bytes; ++i) {
    if (in.ram[i] == nat.ram[i]) continue;
    if (++shown > 8) {
      d.push_back("more work RAM differences");
      break;
    }
    d.push_back("RAM " + Hex((uint32_t)(0x7E0000 + i), 6) + ": interpreter " + Hex(in.ram[i], 2) +
                ", native " + Hex(nat.ram[i], 2));
  }
  shown = 0;
  for (size_t i = 0; i < sram_bytes; ++i) {
    if (in.sram[i] == nat.sram[i]) continue;
    if (++shown > 8) {
      d.push_back("more save-RAM differences");
      break;
    }
    d.push_back("save RAM " + Hex((uint32_t)(0x700000 + i), 6) + ": interpreter " + Hex(in.sram[i], 2) +
                ", native " + Hex(nat.sram[i], 2));
  }
  if (in.sram.size() != nat.sram.size()) d.push_back("save-RAM sizes differ");
  // The flags the case line says the routine leaves (ec=, ed=, ei=).
  for (const RunResult *r : {&in, &nat}) {
    const std::pair<const char *, std::pair<int, bool>> flags[] = {
        {"carry", {setting.end_carry, r->c != 0}}, {"decimal flag", {setting.end_dec, r->dec != 0}},
        {"interrupt-disable flag", {setting.end_i, r->i != 0}}, {"overflow flag", {setting.end_v, r->v != 0}}};
    for (const auto &f : flags)
      if (f.second.first >= 0 && f.second.second != (f.second.first != 0))
        d.push_back(std::string(r == &in ? "interpreter " : "native ") + f.first + " " +
                    std::to_string(f.second.second) + ", the case line expects " + std::to_string(f.second.first));
  }
  // The bytes the case line says the routine leaves.
  for (const auto &e : setting.expects) {
    const int32_t at = WramOffset(e.first);
    for (size_t i = 0; i < e.second.size(); ++i) {
      const size_t o = (size_t)at + i;
      for (const RunResult *r : {&in, &nat}) {
        if (o < r->ram.size() && r->ram[o] == e.second[i]) continue;
        d.push_back(std::string(r == &in ? "interpreter" : "native") + " RAM " +
                    Hex((uint32_t)(0x7E0000 + o), 6) + ": " + (o < r->ram.size() ? Hex(r->ram[o], 2) : "none") +
                    ", the case line expects " + Hex(e.second[i], 2));
      }
    }
  }
  size_t n = std::min(in.writes.size(), nat.writes.size());
  for (size_t i = 0; i < n; ++i) {
    if (in.writes[i] == nat.writes[i]) continue;
    d.push_back("I/O write #" + std::to_string(i) + ": interpreter " +
                Hex((uint32_t)in.writes[i].bank << 16 | in.writes[i].addr, 6) + "=" +
                Hex(in.writes[i].value, 2) + ", native " +
                Hex((uint32_t)nat.writes[i].bank << 16 | nat.writes[i].addr, 6) + "=" +
                Hex(nat.writes[i].value, 2));
    break;
  }
  if (in.writes.size() != nat.writes.size())
    d.push_back("I/O writes: interpreter " + std::to_string(in.writes.size()) + ", native " +
                std::to_string(nat.writes.size()));
  return d;
}

// One range configuration: its file name "bankBB_SSSS_EEEE.toml" gives the
// 24-bit span its rows lie in. Each range runs as its own test, so ranges run
// side by side and a failing range names itself.
struct RangeParam {
  std::string name;
  uint32_t lo = 0, hi = 0;
};

std::vector<RangeParam> ConfiguredRanges() {
  std::vector<RangeParam> out;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(CaseConfigDir(), ec)) {
    if (e.path().extension() != ".toml") continue;
    std::string stem = e.path().stem().string();
    unsigned bank = 0, lo = 0, hi = 0;
    char tail = 0;
    if (sscanf(stem.c_str(), "bank%2x_%4x_%4x%c", &bank, &lo, &hi, &tail) != 3) continue;
    out.push_back({stem, bank << 16 | lo, bank << 16 | hi});
  }
  std::sort(out.begin(), out.end(), [](const RangeParam &a, const RangeParam &b) { return a.lo < b.lo; });
  // Rows outside every named span still run, under one name of their own.
  out.push_back({"outside_named_ranges", 1, 0});
  return out;
}

bool InRange(const RangeParam &p, const std::vector<RangeParam> &all, uint32_t addr) {
  if (p.lo <= p.hi) return addr >= p.lo && addr <= p.hi;
  for (const RangeParam &q : all)
    if (q.lo <= q.hi && addr >= q.lo && addr <= q.hi) return false;
  return true;
}

// With KVL_GAMECODE_END_STATES naming a file, each run of a case line adds
// one line to it: range, entry, variant, case line, seed, the end-state
// digests of the interpreter and the native run, and the same two without
// what the return leaves to the caller (EndStateDigestBeyondReturn). The mutation check compares
// these between an altered image and the real one, to tell a change that
// no case shows from one that the tests let through.
FILE *DifferentialEndStateFile() {
  static FILE *f = [] {
    const char *path = getenv("KVL_GAMECODE_END_STATES");
    return path && *path ? fopen(path, "a") : nullptr;
  }();
  return f;
}

class DifferentialRange : public ::testing::TestWithParam<RangeParam> {
 protected:
  void TearDown() override { Shutdown(); }
};

TEST_P(DifferentialRange, EveryCompiledVariantAgreesWithTheInterpreter) {
  const RangeParam &range = GetParam();
  std::vector<RangeParam> all = ConfiguredRanges();
  std::vector<CaseSpec> cases = LoadOrFail();
  ASSERT_GT(g_dispatch_table_count, 0u) << "the generated program has no rows";
  int runs = 0, clock_checked = 0;
  for (uint32_t r = 0; r < g_dispatch_table_count; ++r) {
    const DispatchEntry &row = g_dispatch_table[r];
    if (!InRange(range, all, row.addr)) continue;
    for (int vi = 0; vi < 4; ++vi) {
      RecompFn fn = row.fn[vi];
      if (!fn) continue;
      std::vector<CaseSpec> mine;
      for (const CaseSpec &c : cases)
        if (c.entry == row.addr && c.variant == VariantName(vi)) mine.push_back(c);
      if (mine.empty()) {
        CaseSpec def;
        def.entry = row.addr;
        def.variant = VariantName(vi);
        mine.push_back(def);
      }
      for (const CaseSpec &setting : mine) {
        for (int seed = 0; seed < setting.seeds; ++seed) {
          GuestState st = MakeState(setting, vi, (uint32_t)seed);
          RunResult in = RunInterpreted(row.addr, st);
          RunResult nat = RunNative(row.addr, fn, st);
          ++runs;
          if (FILE *states = DifferentialEndStateFile())
            fprintf(states, "%s %06X %s %d %d %08X %08X %08X %08X\n", range.name.c_str(), (unsigned)row.addr,
                    VariantName(vi), setting.line, seed, (unsigned)EndStateDigest(in),
                    (unsigned)EndStateDigest(nat), (unsigned)EndStateDigestBeyondReturn(in),
                    (unsigned)EndStateDigestBeyondReturn(nat));
          std::vector<std::string> diffs = Compare(in, nat, setting);
          if (nat.cycles == 0) diffs.push_back("native run charged no cycles");
          // The interpreter prices each access by its region, the template
          // every cycle at 8 master clocks (PB $00), so the two clocks are
          // not compared. Where only native code ran and no DMA started, the
          // native clock must follow the template: 8 per cycle plus the
          // refresh the block starts charge (40 per 1364-clock line).
          bool dma = false;
          for (const RegWrite &w : nat.writes) dma |= w.addr == 0x420B && w.value != 0;
          if (nat.tier_calls == 0 && !dma) {
            ++clock_checked;
            uint64_t base = nat.cycles * 8;
            uint64_t refresh_max = base * 40 / 1324 + 40;
            if (nat.master_clocks < base || nat.master_clocks > base + refresh_max)
              diffs.push_back("native master clocks " + std::to_string(nat.master_clocks) +
                              " outside 8 per cycle plus refresh (" + std::to_string(nat.cycles) +
                              " cycles)");
          }
          std::string all_diffs;
          for (const std::string &s : diffs) all_diffs += "\n  " + s;
          EXPECT_TRUE(diffs.empty()) << Hex(row.addr, 6) << " " << VariantName(vi) << " case line "
                                     << setting.line << " seed " << seed << ":" << all_diffs;
        }
      }
    }
  }
  if (range.lo <= range.hi) {
    EXPECT_GT(runs, 0) << range.name << " has no compiled variant";
  }
  if (FILE *states = DifferentialEndStateFile()) fflush(states);
  printf("%s: differential runs %d, master clock checked in %d\n", range.name.c_str(), runs,
         clock_checked);
}

INSTANTIATE_TEST_SUITE_P(Ranges, DifferentialRange, ::testing::ValuesIn(ConfiguredRanges()),
                         [](const ::testing::TestParamInfo<RangeParam> &i) { return i.param.name; });

// Over the whole program, some run must be plain native code, or the clock
// rule above checks nothing.
TEST_F(Differential, SomeRunIsPlainNativeCode) {
  int plain = 0;
  for (uint32_t r = 0; r < g_dispatch_table_count && plain == 0; ++r) {
    const DispatchEntry &row = g_dispatch_table[r];
    for (int vi = 0; vi < 4 && plain == 0; ++vi) {
      if (!row.fn[vi]) continue;
      CaseSpec def;
      def.entry = row.addr;
      def.variant = VariantName(vi);
      RunResult nat = RunNative(row.addr, row.fn[vi], MakeState(def, vi, 0));
      bool dma = false;
      for (const RegWrite &w : nat.writes) dma |= w.addr == 0x420B && w.value != 0;
      if (nat.tier_calls == 0 && !dma) ++plain;
    }
  }
  EXPECT_GT(plain, 0) << "no run was plain native code";
}

// The frame responder answers a word store whose high byte is the frame-wait
// byte $0044 or the request byte $0049 in both runs, though the interpreter
// stores the word as two bytes and native code as one: the list copy $A7A6
// (its list table in low work RAM, the word at $0D:8020 being 0 in this
// image) writes one word at $0043 or $0048.
TEST_F(Differential, ResponderAnswersAWordStoreEndingOnItsByte) {
  for (uint16_t at : {0x0043, 0x0048}) {
    SCOPED_TRACE(testing::Message() << std::hex << at);
    GuestState st = PlainState();
    st.db = 0x01;
    st.d = 0x0C00;
    st.a = 0x0030;
    st.ram[0x0044] = st.ram[0x0049] = 0x77;
    PutWord(&st, 0x0030, 0x0300);
    Put(&st, 0x0300, {(uint8_t)at, 0x00, 0x38, 0x01, 0x46, 0x00, 0x00});
    const RunResult interp = RunInterpreted(0x01A7A6, st);
    const std::vector<std::pair<uint32_t, uint8_t>> interp_log = ResponderLog();
    const RunResult native = RunNative(0x01A7A6, fn_01_A7A6_M1X0, st);
    const uint32_t high = at + 1u;
    const std::vector<std::pair<uint32_t, uint8_t>> want = {{high, 0x38}};
    for (const RunResult *r : {&interp, &native}) {
      EXPECT_EQ(r->result, 0u);
      EXPECT_EQ(r->ram[at], 0x46);
      EXPECT_EQ(r->ram[high], 0x00) << "answered";
      EXPECT_EQ(r->ram[high == 0x44 ? 0x49 : 0x44], 0x77) << "the other byte untouched";
    }
    EXPECT_EQ(interp_log, want);
    EXPECT_EQ(ResponderLog(), want);
  }
}

// The comparison sees what a wrong translation would change: a register, a
// work-RAM byte, a register write, the cycle count.
TEST_F(Differential, ComparisonReportsEachKindOfDifference) {
  CaseSpec setting;
  setting.entry = 0x008DCD;
  setting.variant = "M1X0";
  GuestState st = MakeState(setting, 2, 7);
  for (int i = 0; i < 16; ++i) st.ram[0x95 + i] = 0x80;
  RunResult in = RunInterpreted(0x008DCD, st);
  RecompFn fn = nullptr;
  for (uint32_t r = 0; r < g_dispatch_table_count; ++r)
    if (g_dispatch_table[r].addr == 0x008DCD) fn = g_dispatch_table[r].fn[2];
  ASSERT_NE(fn, nullptr);
  RunResult nat = RunNative(0x008DCD, fn, st);
  ASSERT_TRUE(Compare(in, nat, setting).empty());
  RunResult bad = nat;
  bad.x ^= 1;
  EXPECT_EQ(Compare(in, bad, setting).size(), 1u);
  bad = nat;
  bad.ram[0x97] ^= 0x80;
  EXPECT_EQ(Compare(in, bad, setting).size(), 1u);
  bad = nat;
  bad.cycles += 1;
  EXPECT_EQ(Compare(in, bad, setting).size(), 1u);
  bad = nat;
  bad.writes.push_back({0x00, 0x2100, 0x0F});
  EXPECT_EQ(Compare(in, bad, setting).size(), 1u);
  bad = nat;
  bad.stack_depth = 1;
  EXPECT_EQ(Compare(in, bad, setting).size(), 1u);
  ASSERT_FALSE(nat.sram.empty());
  bad = nat;
  bad.sram[0x110] ^= 1;
  EXPECT_EQ(Compare(in, bad, setting).size(), 1u);
}

// The routines that never return (watchdog_spin, watchdog_port_wait,
// watchdog_port_dma) are in watchdog_loops.cpp.

uint64_t s_watchdog_probe_blocks = 0;
void watchdog_count_block(uint32_t, uint32_t) { ++s_watchdog_probe_blocks; }
const NativeProbe kWatchdogCountingProbe = {nullptr, watchdog_count_block};

uint64_t s_watchdog_cycles = 0;
uint64_t s_watchdog_master_clocks = 0;
void run_spin() {
  const RunResult r = RunNative(0x00FFE0, watchdog_spin, PlainState());
  s_watchdog_cycles = r.cycles;
  s_watchdog_master_clocks = r.master_clocks;
}
void run_port_wait() { s_watchdog_cycles = RunNative(0x00FFE0, watchdog_port_wait, PlainState()).cycles; }
uint64_t s_watchdog_apu_clocks = 0;
void run_port_dma() {
  const uint64_t before = SoundUnitClocks();
  RunNative(0x00FFE0, watchdog_port_dma, PlainState());
  s_watchdog_apu_clocks = SoundUnitClocks() - before;
}
void run_without_the_watched_store() {
  RunCallerWithDeadlineAtStore(PlainState(), 0x7F0000, {0xA5, 0x10, 0x1A, 0x85, 0x10, 0x80, 0xF9},
                               0x1F00, nullptr, 1);
}

// An interpreted run to rest that stores on every pass (INC $10; BRA back,
// in work RAM): the run core's cap starts again at each store, so only the
// harness's step bound ends it.
uint32_t s_storing_result = 1;
uint8_t s_storing_count = 0;
void run_storing_loop() {
  BootNative();
  EnterState(PlainState());
  static const uint8_t code[] = {0xE6, 0x10, 0x80, 0xFC};
  memcpy(g_ram + 0x1800, code, sizeof code);
  g_ram[0x10] = 0;
  s_storing_result = RunUntilQuiescentBounded(0x001800);
  s_storing_count = g_ram[0x10];
  Shutdown();
}

// The same bound for a test's own call on a machine it booted itself.
bool s_call_spin_returned = true;
uint32_t s_call_spin_result = 1;
void call_spin() {
  BootNative();
  EnterState(PlainState());
  s_call_spin_returned = CallUnderBound(watchdog_spin, &s_call_spin_result);
}

void spin_alias(CpuState *cpu) { (void)watchdog_spin(cpu); }
void call_spin_alias() {
  BootNative();
  EnterState(PlainState());
  s_call_spin_returned = CallAliasUnderBound(spin_alias);
}

TEST_F(Differential, CallUnderTheBoundFailsForACallThatNeverReturns) {
  EXPECT_NONFATAL_FAILURE(call_spin(),
                          "the native call did not return within 250000000 guest cycles, 250000000 master "
                          "clocks or 100000 sound-port reads (stopped at the block $00FFE0)");
  EXPECT_FALSE(s_call_spin_returned);
  EXPECT_EQ(s_call_spin_result, 0u);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  EXPECT_EQ(native_probe(), nullptr);
  s_call_spin_returned = true;
  EXPECT_NONFATAL_FAILURE(call_spin_alias(), "the native call did not return within");
  EXPECT_FALSE(s_call_spin_returned);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  EXPECT_EQ(native_probe(), nullptr);
}

// The line the watchdog tests run to the end: $00:8DCD as M1X0 from seed 7.
struct WatchedCase {
  CaseSpec setting;
  GuestState st;
  const DispatchEntry *row;
};
WatchedCase watched_case() {
  WatchedCase w;
  w.setting.entry = 0x008DCD;
  w.setting.variant = "M1X0";
  w.st = MakeState(w.setting, 2, 7);
  w.row = DispatchRow(0x008DCD);
  return w;
}

// A native run that never returns fails its test, naming the entry, once it
// has charged the run's cycle bound, or (a port wait) made the run's number
// of sound-port reads, far sooner; the machine is then fit for the next run
// (the same routine ends alike both ways), and a test's own probe is still
// called and put back.
TEST_F(Differential, RunThatNeverReturnsFailsAndTheNextRunsAsBefore) {
  EXPECT_NONFATAL_FAILURE(run_spin(), "entry $00FFE0: the native run did not return within");
  // A spin is stopped by its time: the master clocks reach their bound
  // before the cycles reach theirs (a cycle is 6 or more of them).
  EXPECT_GE(s_watchdog_master_clocks, 250000000u);
  EXPECT_GT(s_watchdog_cycles, 0u);
  EXPECT_LT(s_watchdog_cycles, 250000000u);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  EXPECT_EQ(native_probe(), nullptr);
  EXPECT_NONFATAL_FAILURE(run_port_wait(), "entry $00FFE0: the native run did not return within");
  EXPECT_LT(s_watchdog_cycles, 100000000u);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  // Reads past the run's bound run no sound clocks: a DMA from the ports
  // that the run starts there ends at once, and the run stops at its next
  // block. One start alone would run the unit 524,288 x 128 clocks; the
  // bound's reads are 100,000 x 128, and the boot's set-up of the unit
  // (its wait for the ready answer) is far less than as much again.
  EXPECT_NONFATAL_FAILURE(run_port_dma(), "entry $00FFE0: the native run did not return within");
  EXPECT_GT(s_watchdog_apu_clocks, 100000u * 128u);
  EXPECT_LT(s_watchdog_apu_clocks, 2u * 100000u * 128u);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  // A run that waits for a store which never comes (a count in the direct
  // page, for ever) stops at its own bound.
  EXPECT_NONFATAL_FAILURE(run_without_the_watched_store(),
                          "entry $7F0000: the run neither made the watched store nor returned");
  EXPECT_EQ(interp_bridge_master_deadline(), 0u);
  // An interpreted run that never comes to rest, storing as it goes, stops
  // at the step bound and leaves the machine fit for the next run.
  EXPECT_NONFATAL_FAILURE(run_storing_loop(), "did not come to rest within 20000000 interpreted instructions");
  EXPECT_EQ(s_storing_result, 0u);
  EXPECT_EQ(s_storing_count, (uint8_t)(20000000u / 2));
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  const WatchedCase w = watched_case();
  ASSERT_NE(w.row, nullptr);
  const RunResult in = RunInterpreted(0x008DCD, w.st);
  s_watchdog_probe_blocks = 0;
  native_probe_set(&kWatchdogCountingProbe);
  const RunResult nat = RunNative(0x008DCD, w.row->fn[2], w.st);
  EXPECT_EQ(native_probe(), &kWatchdogCountingProbe);
  native_probe_set(nullptr);
  EXPECT_GT(s_watchdog_probe_blocks, 0u);
  EXPECT_EQ(nat.result, 0u);
  EXPECT_EQ(nat.stack_depth, 0);
  const std::vector<std::string> d = Compare(in, nat, w.setting);
  EXPECT_TRUE(d.empty()) << d.front();
}

// A native run without the bounds (as native_bench times it) does the same
// work as under them: the same end state and clocks, and the same entries
// and blocks reach a test's own probe, which the harness then leaves in
// place (native code calls it itself, so it needs both callbacks).
uint64_t s_probe_entries = 0;
void count_entry(uint32_t) { ++s_probe_entries; }
const NativeProbe kEntryAndBlockProbe = {count_entry, watchdog_count_block};

TEST_F(Differential, RunWithoutTheBoundsDoesTheSameWork) {
  const WatchedCase w = watched_case();
  ASSERT_NE(w.row, nullptr);
  RunResult runs[2];
  uint64_t blocks[2], entries[2];
  for (int bounded = 0; bounded < 2; bounded++) {
    const bool was = SetNativeRunBounds(bounded == 1);
    s_watchdog_probe_blocks = 0;
    s_probe_entries = 0;
    native_probe_set(&kEntryAndBlockProbe);
    runs[bounded] = RunNative(0x008DCD, w.row->fn[2], w.st);
    EXPECT_EQ(native_probe(), &kEntryAndBlockProbe);
    native_probe_set(nullptr);
    blocks[bounded] = s_watchdog_probe_blocks;
    entries[bounded] = s_probe_entries;
    EXPECT_EQ(SetNativeRunBounds(was), bounded == 1);
    EXPECT_TRUE(runs[bounded].returned);
  }
  EXPECT_GT(blocks[0], 0u);
  EXPECT_EQ(blocks[0], blocks[1]);
  EXPECT_GT(entries[0], 0u);
  EXPECT_EQ(entries[0], entries[1]);
  EXPECT_EQ(EndStateDigest(runs[0]), EndStateDigest(runs[1]));
  EXPECT_EQ(runs[0].cycles, runs[1].cycles);
  EXPECT_EQ(runs[0].master_clocks, runs[1].master_clocks);
  EXPECT_EQ(runs[0].writes.size(), runs[1].writes.size());
}

// Every run after the first boots by putting the boot image back. The image
// must be a fresh boot to the routines: the same cases run on a freshly built
// machine and on a restored one, after other runs have changed it, end
// exactly alike (clocks, register writes, save RAM, interpreter calls too).
TEST_F(Differential, RestoredBootEndsRunsAsAFreshBootDoes) {
  std::vector<CaseSpec> cases = LoadOrFail();
  ASSERT_FALSE(cases.empty());
  // One case line of each kind of set-up, and lines spread over the program.
  std::vector<CaseSpec> picks;
  auto pick_first = [&](bool (*kind)(const CaseSpec &)) {
    for (const CaseSpec &c : cases)
      if (kind(c)) return picks.push_back(c);
  };
  pick_first([](const CaseSpec &c) { return c.apu == kApuIpl; });
  pick_first([](const CaseSpec &c) { return c.apu == kApuCold; });
  pick_first([](const CaseSpec &c) { return !c.apu_pokes.empty(); });
  pick_first([](const CaseSpec &c) { return !c.sram_pokes.empty(); });
  pick_first([](const CaseSpec &c) { return c.irq; });
  pick_first([](const CaseSpec &c) { return c.call_size == 3; });
  pick_first([](const CaseSpec &c) { return !c.push_bytes.empty(); });
  pick_first([](const CaseSpec &c) { return !c.pushes.empty(); });
  for (size_t i = 0; i < cases.size(); i += cases.size() / 4 + 1) picks.push_back(cases[i]);
  struct Ends {
    RunResult in, nat;
  };
  // fresh: each run on a machine built for it.
  auto run = [](const CaseSpec &c, bool fresh) {
    int vi = 0;
    while (c.variant != VariantName(vi)) ++vi;
    GuestState st = MakeState(c, vi, 1);
    Ends e;
    if (fresh) ReleaseMachine();
    e.in = RunInterpreted(c.entry, st);
    if (fresh) ReleaseMachine();
    e.nat = RunNative(c.entry, DispatchRow(c.entry)->fn[vi], st);
    return e;
  };
  std::vector<Ends> fresh;
  for (const CaseSpec &c : picks) {
    ASSERT_NE(DispatchRow(c.entry), nullptr) << Hex(c.entry, 6);
    fresh.push_back(run(c, true));
  }
  // Restored: in reverse order, so each follows runs of other routines.
  for (size_t i = picks.size(); i-- > 0;) {
    Ends again = run(picks[i], false);
    for (int native = 0; native < 2; ++native) {
      const RunResult &a = native ? fresh[i].nat : fresh[i].in, &b = native ? again.nat : again.in;
      std::string what = Hex(picks[i].entry, 6) + " " + picks[i].variant + " line " +
                         std::to_string(picks[i].line) + (native ? " native" : " interpreter");
      EXPECT_EQ(std::tie(a.result, a.a, a.x, a.y, a.s, a.d, a.db, a.pb, a.cycles, a.master_clocks, a.stack_depth,
                         a.s_at_entry, a.tier_calls),
                std::tie(b.result, b.a, b.x, b.y, b.s, b.d, b.db, b.pb, b.cycles, b.master_clocks, b.stack_depth,
                         b.s_at_entry, b.tier_calls))
          << what;
      EXPECT_EQ(std::tie(a.n, a.v, a.m, a.xf, a.dec, a.i, a.z, a.c, a.e),
                std::tie(b.n, b.v, b.m, b.xf, b.dec, b.i, b.z, b.c, b.e))
          << what;
      EXPECT_TRUE(a.ram == b.ram) << what;
      EXPECT_TRUE(a.sram == b.sram) << what;
      EXPECT_TRUE(a.writes == b.writes) << what;
    }
  }
}

// A case line must name a row and a variant the program has: a stale line
// would silently test nothing.
TEST_F(Differential, EveryCaseLineNamesACompiledVariant) {
  std::vector<CaseSpec> cases = LoadOrFail();
  for (const CaseSpec &c : cases) {
    bool found = false;
    for (uint32_t r = 0; r < g_dispatch_table_count && !found; ++r)
      for (int vi = 0; vi < 4; ++vi)
        if (g_dispatch_table[r].addr == c.entry && g_dispatch_table[r].fn[vi] &&
            c.variant == VariantName(vi))
          found = true;
    EXPECT_TRUE(found) << "case line " << c.line << ": " << Hex(c.entry, 6) << " " << c.variant
                       << " has no compiled variant";
  }
}

// expect= names work-RAM bytes in the entry's bank or $7E/$7F; repeatable.
TEST(DifferentialCases, ExpectedBytesAreReadInTheirOrder) {
  std::string dir = ::testing::TempDir() + "/gamecode_cases_expect";
  std::filesystem::create_directories(dir);
  FILE *f = fopen((dir + "/t.cases").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("00B6D8 M1X0 poke=000BA0:80 expect=000602:03 expect=7E1000:0126 ec=1 ed=0 ei=1 i=0 v=1 ev=0\n", f);
  fclose(f);
  std::vector<CaseSpec> out;
  std::string error;
  ASSERT_TRUE(LoadCases(dir, &out, &error)) << error;
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].expects.size(), 2u);
  EXPECT_EQ(out[0].expects[0].first, 0x000602u);
  EXPECT_EQ(out[0].expects[0].second, std::vector<uint8_t>({0x03}));
  EXPECT_EQ(out[0].expects[1].first, 0x7E1000u);
  EXPECT_EQ(out[0].expects[1].second, std::vector<uint8_t>({0x01, 0x26}));
  EXPECT_EQ(out[0].pokes.size(), 1u);
  EXPECT_EQ(out[0].end_carry, 1);
  EXPECT_EQ(out[0].end_dec, 0);
  EXPECT_EQ(out[0].end_i, 1);
  EXPECT_EQ(out[0].i, 0);
  EXPECT_EQ(out[0].v, 1);
  EXPECT_EQ(out[0].end_v, 0);
}

TEST(DifferentialCases, MalformedLinesAreRefusedWithTheirLine) {
  std::string dir = ::testing::TempDir() + "/gamecode_cases";
  std::filesystem::create_directories(dir);
  struct Bad {
    const char *line;
  } bad[] = {{"8DCD M1X0\n"},                    // entry without bank is fine: checked below
             {"ZZZZ M1X0\n"},                    // not hex
             {"008DCD M2X0\n"},                  // no such variant
             {"008DCD M1X0 seeds=0\n"},          // out of range
             {"008DCD M1X0 poke=002000:00\n"},   // not work RAM
             {"008DCD M1X0 poke=001FFF:0000\n"}, // runs out of low RAM
             {"008DCD M1X0 poke=000010:0\n"},    // odd digits
             {"008DCD M1X0 sram=1FFF:0000\n"},   // runs out of save RAM
             {"008DCD M1X0 expect=002000:00\n"}, // not work RAM
             {"008DCD M1X0 expect=000010:0\n"},  // odd digits
             {"008DCD M1X0 ec=2\n"},             // no flag value
             {"008DCD M1X0 ed=2\n"},             // no flag value
             {"008DCD M1X0 ei=\n"},              // no flag value
             {"008DCD M1X0 i=2\n"},              // no flag value
             {"008DCD M1X0 ev=1 v=x\n"},         // no flag value
             {"008DCD M1X0 result=256\n"},       // out of range
             {"008DCD M1X0 colour=red\n"}};
  for (size_t i = 0; i < sizeof bad / sizeof bad[0]; ++i) {
    std::string path = dir + "/t.cases";
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("# comment\n\n", f);
    fputs(bad[i].line, f);
    fclose(f);
    std::vector<CaseSpec> out;
    std::string error;
    bool ok = LoadCases(dir, &out, &error);
    if (i == 0) {
      EXPECT_TRUE(ok) << error;
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(out[0].entry, 0x8DCDu);
      EXPECT_EQ(out[0].line, 3);
      EXPECT_TRUE(out[0].expects.empty());
    } else {
      EXPECT_FALSE(ok) << bad[i].line;
      EXPECT_NE(error.find("t.cases:3"), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace gamecode

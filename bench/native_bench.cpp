// Native code against the interpreter: every compiled variant that has a
// case line in generated/config/*.cases runs from that line's state (seed 0)
// once through its native wrapper and once in the interpreter alone, on the
// differential harness's machine, best of N runs each. Per range it prints
// the ratio of the sums (interpreter time over native time) and the
// geometric mean of the ratios: over all variants, over those whose native
// run started no interpreter run, over the lines that compare time (time=off
// lines let the runs poll the beam a different number of times, so their
// times weigh different work), and over plain native code (no interpreter
// call and no DMA, whose time is the DMA engine's whichever code starts
// it); then the share of native time spent in interpreter fallbacks (over
// all lines and over those that compare time), the DMA engine's share of
// each side's time with the bytes its general DMAs moved and their rate, the
// three lines with the most fallback time, and the ten lowest ratios with
// their routines. Then the same over all ranges, and
// the variants without interpreter calls below 1.5x.
//
//   native_bench [ROUNDS] [only=RANGE[:LINE]]
//
// Native runs are timed as the program makes them, without the harness's
// bounds (a probe at every native block start), once a first untimed run
// under the bounds has shown that the line returns.
//
// best of ROUNDS (default 7; pin it: taskset -c N); only= measures the lines
// of one range (its file name, e.g. bank01_B000_BFFF), or one line of its
// .cases file, so that a profiler (valgrind --tool=callgrind) sees just them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/interp_bridge.h"
#include "snes/dma.h"
#include "tests/gamecode/harness.h"

namespace {

using namespace gamecode;

struct Range {
  std::string name;
  uint32_t lo, hi;
};

struct Item {
  std::string name;
  uint64_t interp_ns, native_ns, fallback_ns;
  uint64_t interp_dma_ns, native_dma_ns, dma_bytes;  // the DMA engine's part of the best runs
  int tier_calls;
  bool same_work;  // the line compares time: both runs do the same guest work
  bool dma;        // the native run started a DMA (its time is the DMA engine's)
  double ratio() const { return (double)interp_ns / (double)std::max<uint64_t>(native_ns, 1); }
};

// The ranges are the configuration files "bankBB_SSSS_EEEE.toml".
std::vector<Range> configured_ranges() {
  std::vector<Range> out;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(KVL_GAMECODE_CONFIG_DIR, ec)) {
    unsigned bank, lo, hi;
    char tail;
    if (e.path().extension() == ".toml" &&
        sscanf(e.path().stem().c_str(), "bank%2x_%4x_%4x%c", &bank, &lo, &hi, &tail) == 3)
      out.push_back({e.path().stem().string(), bank << 16 | lo, bank << 16 | hi});
  }
  std::sort(out.begin(), out.end(), [](const Range &a, const Range &b) { return a.lo < b.lo; });
  return out;
}

Item measure(const CaseSpec &c, int vi, RecompFn fn, int rounds) {
  char name[64];
  snprintf(name, sizeof name, "fn_%02X_%04X_%s (line %d)", c.entry >> 16, c.entry & 0xFFFF, VariantName(vi),
           c.line);
  // A line with time=off (or an abandoning native run) lets the two runs take
  // different paths, typically a different number of polls of the beam.
  Item it{name, UINT64_MAX, UINT64_MAX, 0, 0, 0, 0, 0, c.compare_time && !c.stack_abandon, false};
  const GuestState st = MakeState(c, vi, 0);
  // One untimed native run under the harness's bounds first: a line that
  // does not return within them stops there and is timed under them; one
  // that does replays the same run in every round.
  const bool returns = RunNative(c.entry, fn, st).returned;
  for (int r = 0; r < rounds; r++) {
    dma_clock_restart(true);
    const uint64_t interp_ns = RunInterpreted(c.entry, st).run_ns;
    if (interp_ns < it.interp_ns) {
      it.interp_ns = interp_ns;
      it.interp_dma_ns = dma_clock().ns;
    }
    interp_fallback_clock_restart(true);
    dma_clock_restart(true);
    // Timed without the harness's bounds (see the first run above), as the
    // program runs native code.
    const bool bounds = SetNativeRunBounds(!returns);
    const RunResult nat = RunNative(c.entry, fn, st);
    SetNativeRunBounds(bounds);
    if (nat.run_ns < it.native_ns) {
      it.native_ns = nat.run_ns;
      it.native_dma_ns = dma_clock().ns;
      it.dma_bytes = dma_clock().bytes;
      it.fallback_ns = interp_fallback_clock().ns;
      it.tier_calls = nat.tier_calls;
      it.dma = false;
      for (const RegWrite &w : nat.writes) it.dma |= w.addr == 0x420B && w.value != 0;
    }
    interp_fallback_clock_restart(false);
    dma_clock_restart(false);
  }
  return it;
}

// Ratio of sums and geometric mean over the items that pass keep.
template <class Keep>
void print_ratios(const char *what, const std::vector<Item> &items, Keep keep) {
  uint64_t in = 0, nat = 0;
  double log_sum = 0;
  int n = 0;
  for (const Item &it : items) {
    if (!keep(it)) continue;
    in += it.interp_ns;
    nat += it.native_ns;
    log_sum += std::log(it.ratio());
    n++;
  }
  if (!n) {
    printf("  %s: none\n", what);
    return;
  }
  printf("  %s: %d variants, ratio of sums %.2fx (interpreter %.1f us, native %.1f us), geometric mean %.2fx\n",
         what, n, (double)in / (double)std::max<uint64_t>(nat, 1), (double)in / 1e3, (double)nat / 1e3,
         std::exp(log_sum / n));
}

void print_figures(const std::string &title, std::vector<Item> items) {
  printf("%s:\n", title.c_str());
  print_ratios("all", items, [](const Item &) { return true; });
  print_ratios("without interpreter calls", items, [](const Item &it) { return it.tier_calls == 0; });
  print_ratios("same work (time compared)", items, [](const Item &it) { return it.same_work; });
  print_ratios("same work, without interpreter calls", items,
               [](const Item &it) { return it.same_work && it.tier_calls == 0; });
  print_ratios("plain native code (no interpreter call, no DMA)", items,
               [](const Item &it) { return it.tier_calls == 0 && !it.dma; });
  uint64_t nat = 0, fallback = 0, same_nat = 0, same_fallback = 0;
  uint64_t in = 0, in_dma = 0, nat_dma = 0, dma_bytes = 0;
  for (const Item &it : items) {
    nat += it.native_ns;
    fallback += it.fallback_ns;
    in += it.interp_ns;
    in_dma += it.interp_dma_ns;
    nat_dma += it.native_dma_ns;
    dma_bytes += it.dma_bytes;
    if (!it.same_work) continue;
    same_nat += it.native_ns;
    same_fallback += it.fallback_ns;
  }
  printf("  native time in interpreter fallbacks: %.1f %% (lines that compare time: %.1f %%)\n",
         nat ? 100.0 * (double)fallback / (double)nat : 0.0,
         same_nat ? 100.0 * (double)same_fallback / (double)same_nat : 0.0);
  printf("  DMA engine: %.2f MB moved, %.1f %% of native time (%.1f us, %.0f MB/s), %.1f %% of interpreter time\n",
         (double)dma_bytes / 1e6, nat ? 100.0 * (double)nat_dma / (double)nat : 0.0, (double)nat_dma / 1e3,
         nat_dma ? (double)dma_bytes * 1e3 / (double)nat_dma : 0.0, in ? 100.0 * (double)in_dma / (double)in : 0.0);
  // Where that time goes: the lines with the most of it.
  std::vector<const Item *> by_fallback;
  for (const Item &it : items)
    if (it.fallback_ns) by_fallback.push_back(&it);
  std::sort(by_fallback.begin(), by_fallback.end(),
            [](const Item *a, const Item *b) { return a->fallback_ns > b->fallback_ns; });
  if (!by_fallback.empty()) printf("  most time in interpreter fallbacks:\n");
  for (size_t i = 0; i < by_fallback.size() && i < 3; i++)
    printf("    %-32s %8.0f ns of native %8.0f ns (%.1f %% of the fallback time)%s\n", by_fallback[i]->name.c_str(),
           (double)by_fallback[i]->fallback_ns, (double)by_fallback[i]->native_ns,
           fallback ? 100.0 * (double)by_fallback[i]->fallback_ns / (double)fallback : 0.0,
           by_fallback[i]->same_work ? "" : " (time=off)");
  std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.ratio() < b.ratio(); });
  printf("  lowest ratios:\n");
  for (size_t i = 0; i < items.size() && i < 10; i++)
    printf("    %-32s %6.2fx  interpreter %8.0f ns, native %8.0f ns, %d interpreter calls%s%s\n",
           items[i].name.c_str(), items[i].ratio(), (double)items[i].interp_ns, (double)items[i].native_ns,
           items[i].tier_calls, items[i].dma ? ", DMA" : "", items[i].same_work ? "" : " (time=off)");
}

}  // namespace

int main(int argc, char **argv) {
  const int rounds = argc > 1 ? atoi(argv[1]) : 7;
  if (rounds < 1) {
    fprintf(stderr, "native_bench: ROUNDS must be a positive number\n");
    return 2;
  }
  std::string only_range;
  int only_line = 0;
  if (argc > 2) {
    const std::string a = argv[2];
    const size_t colon = a.find(':');
    char *end = nullptr;
    if (a.rfind("only=", 0) == 0) {
      only_range = a.substr(5, colon == std::string::npos ? std::string::npos : colon - 5);
      if (colon != std::string::npos) only_line = (int)strtol(a.c_str() + colon + 1, &end, 10);
    }
    if (only_range.empty() || (colon != std::string::npos && (only_line <= 0 || !end || *end))) {
      fprintf(stderr, "native_bench: expected only=RANGE or only=RANGE:LINE, not %s\n", argv[2]);
      return 2;
    }
  }
  std::vector<CaseSpec> cases;
  std::string error;
  if (!LoadCases(KVL_GAMECODE_CONFIG_DIR, &cases, &error)) {
    fprintf(stderr, "native_bench: %s\n", error.c_str());
    return 1;
  }
  std::vector<Item> all;
  for (const Range &range : configured_ranges()) {
    if (!only_range.empty() && range.name != only_range) continue;
    std::vector<Item> items;
    for (const CaseSpec &c : cases) {
      if (c.entry < range.lo || c.entry > range.hi) continue;
      if (only_line && c.line != only_line) continue;
      const DispatchEntry *row = DispatchRow(c.entry);
      int vi = 0;
      while (vi < 4 && c.variant != VariantName(vi)) vi++;
      if (!row || vi == 4 || !row->fn[vi]) continue;
      items.push_back(measure(c, vi, row->fn[vi], rounds));
    }
    print_figures(range.name, items);
    all.insert(all.end(), items.begin(), items.end());
  }
  print_figures("all ranges", all);
  printf("without interpreter calls, below 1.5x:\n");
  for (const Item &it : all)
    if (it.tier_calls == 0 && it.ratio() < 1.5)
      printf("  %-32s %6.2fx  interpreter %8.0f ns, native %8.0f ns%s%s\n", it.name.c_str(), it.ratio(),
             (double)it.interp_ns, (double)it.native_ns, it.dma ? ", DMA" : "", it.same_work ? "" : " (time=off)");
  ReleaseMachine();
  return 0;
}

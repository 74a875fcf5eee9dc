// The calls a native run makes, with what each is handed: for the routines
// whose descriptions list their callees in order with the registers set
// before each call. A wrong immediate there runs the same in both engines
// of the differential runs and may change no byte the case lines show.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <utility>
#include <vector>

#include "harness.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/cpu_state.h"

namespace gamecode {
namespace call_watch {

constexpr int kAny = -1;  // a register the description leaves open
// An A given with its high byte B: compared as 16 bits (else A's low byte).
constexpr int Ab(int b, int a) { return 0x10000 | b << 8 | a; }

// One native entry: the routine, the return word on top of the stack (the
// call site + 2 after a JSR, + 3 after a JSL) and A (16 bits), X and Y.
// words: the work-RAM words at the listed call's addresses (parameters
// handed in memory).
struct Call {
  uint32_t callee;
  int ret;  // kAny: a tail call, which hands on its caller's return
  int a, x, y;
  std::vector<uint16_t> words;
  static bool Same(int p, int q) { return p == kAny || q == kAny || p == q; }
  static bool SameA(int p, int q) {
    if (p == kAny || q == kAny) return true;
    return (p | q) & 0x10000 ? (p & 0xFFFF) == (q & 0xFFFF) : (p & 0xFF) == (q & 0xFF);
  }
  bool operator==(const Call &o) const {
    return callee == o.callee && Same(ret, o.ret) && SameA(a, o.a) && Same(x, o.x) && Same(y, o.y) &&
           words == o.words;
  }
};
inline void PrintTo(const Call &c, std::ostream *os) {
  char text[64];
  snprintf(text, sizeof text, "$%06X ret $%04X A=%04X X=%04X Y=%04X", c.callee, c.ret & 0xFFFF, c.a & 0xFFFF, c.x & 0xFFFF,
           c.y & 0xFFFF);
  *os << text;
  for (uint16_t w : c.words) {
    snprintf(text, sizeof text, " %04X", w);
    *os << text;
  }
}

inline std::vector<Call> &Seen() {
  static std::vector<Call> seen;
  return seen;
}
// The entry and return word at which NoteEntry samples work-RAM words.
struct Sample {
  uint32_t callee;
  int ret;
  std::vector<uint16_t> at;
};
inline std::vector<Sample> &Samples() {
  static std::vector<Sample> samples;
  return samples;
}
inline uint16_t RamWord(uint16_t at) { return (uint16_t)(g_cpu.ram[at] | g_cpu.ram[(uint16_t)(at + 1)] << 8); }
inline void NoteEntry(uint32_t entry24) {
  const uint16_t s = g_cpu.S;
  const uint16_t ret = RamWord((uint16_t)(s + 1));
  Call c{entry24, ret, g_cpu.A, g_cpu.X, g_cpu.Y, {}};
  for (const Sample &m : Samples())
    if (m.callee == entry24 && Call::Same(m.ret, ret))
      for (uint16_t at : m.at) c.words.push_back(RamWord(at));
  Seen().push_back(c);
}
inline void NoteBlock(uint32_t, uint32_t) {}
inline const NativeProbe kProbe = {NoteEntry, NoteBlock};

// A call the description lists: callee, its site, JSR (2) or JSL (3): the
// return word is the site plus that (0: a tail jump, whatever return it
// hands on), and the registers set before it.
struct Listed {
  uint32_t callee;
  uint16_t site;
  int size;
  int a = kAny, x = kAny, y = kAny;
  std::vector<std::pair<uint16_t, uint16_t>> words = {};  // work-RAM words handed: address, value
};

// Runs st natively through the entry's row with every native entry noted,
// and checks that the calls from the listed sites are exactly the listed
// ones, in order, with the registers given. Returns the run.
inline RunResult ExpectCalls(uint32_t entry24, const GuestState &st, const std::vector<Listed> &listed) {
  std::vector<Call> want;
  Samples().clear();
  for (const Listed &l : listed) {
    const int ret = l.size ? (uint16_t)(l.site + l.size) : kAny;
    want.push_back({l.callee, ret, l.a, l.x, l.y, {}});
    std::vector<uint16_t> at;
    for (const auto &w : l.words) {
      at.push_back(w.first);
      want.back().words.push_back(w.second);
    }
    if (!at.empty()) Samples().push_back({l.callee, ret, at});
  }
  Seen().clear();
  native_probe_set(&kProbe);
  RunResult r;
  const bool ran = RunThroughRow(entry24, st, &r);
  native_probe_set(nullptr);
  if (!ran) return r;  // RunThroughRow has failed the test
  std::vector<Call> got;
  for (const Call &c : Seen())
    for (const Call &w : want)
      if (c.callee == w.callee && Call::Same(c.ret, w.ret)) {
        got.push_back(c);
        break;
      }
  EXPECT_EQ(got, want) << std::hex << "$" << entry24;
  Shutdown();
  return r;
}

// Runs st natively through the entry's row with every native entry noted and
// returns the calls of callee from the site (JSR 2, JSL 3), in order.
inline std::vector<Call> CallsFrom(uint32_t entry24, const GuestState &st, uint32_t callee, uint16_t site, int size,
                                   RunResult *r, const std::vector<uint16_t> &sample = {}) {
  Samples().clear();
  if (!sample.empty()) Samples().push_back({callee, (uint16_t)(site + size), sample});
  Seen().clear();
  native_probe_set(&kProbe);
  const bool ran = RunThroughRow(entry24, st, r);
  native_probe_set(nullptr);
  std::vector<Call> out;
  if (ran)
    for (const Call &c : Seen())
      if (c.callee == callee && c.ret == (uint16_t)(site + size)) out.push_back(c);
  Shutdown();
  return out;
}

// Over every case line of the entries, every call from the listed site is
// handed the listed registers, and at least one line reaches the site: for
// a call whose arguments are fixed whatever path leads to it.
inline void ExpectSiteCalls(std::initializer_list<uint32_t> entries, const Listed &l) {
  int seen = 0;
  for (uint32_t e : entries)
    for (const GuestState &st : CaseStates(e, "M1X0")) {
      RunResult r;
      std::vector<uint16_t> at;
      Call want{l.callee, (uint16_t)(l.site + l.size), l.a, l.x, l.y, {}};
      for (const auto &w : l.words) {
        at.push_back(w.first);
        want.words.push_back(w.second);
      }
      for (const Call &c : CallsFrom(e, st, l.callee, l.site, l.size, &r, at)) {
        ++seen;
        EXPECT_EQ(c, want) << std::hex << "$" << e << " site $" << l.site;
      }
    }
  EXPECT_GT(seen, 0) << std::hex << "no case line reaches the site $" << l.site;
}

}  // namespace call_watch
}  // namespace gamecode

// Start state and return check shared by the tests of bank 01's utilities
// around $C000-$CFFF, which run under the dispatch chain's direct page (the
// menu record at $0C00) with DB = $01.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "harness.h"

namespace gamecode {

// A utility's entry by JSR under the chain: D = $0C00, DB = $01.
inline GuestState Utility() {
  GuestState st = PlainState();
  st.d = 0x0C00;
  st.db = 0x01;
  return st;
}

// Returned by RTS to the harness's caller, 8-bit A and 16-bit index
// registers as on entry.
inline void ExpectReturned(const RunResult &r) {
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.stack_depth, 0);
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(r.xf, 0);
}

// The data bank the dispatch chain's head saved before its JSL.
constexpr uint8_t kChainSavedDb = 0x5A;

// A handler's entry under the chain: D = $0C00, DB = $01, entered after the
// head's JSL with the saved data bank on top of its return address.
inline GuestState Handler() {
  GuestState st = Utility();
  st.call_size = 3;
  st.push_bytes = {kChainSavedDb};
  return st;
}

// The chain exit: the saved data bank pulled, the JSL's return taken, no
// native frame left, the widths unchanged.
inline void ExpectChainExit(const RunResult &r) {
  EXPECT_EQ(r.db, kChainSavedDb);
  ExpectReturned(r);
}

}  // namespace gamecode

// Shared pieces of the tests of command interpreter A (bank 00 $D050 and its
// handlers past $D800): where streams and the interpreter's direct page lie,
// a handler entered as the dispatch step leaves it, and the end of a run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "harness.h"

namespace gamecode {

// Streams lie in bank $7E above the random first 8 KiB; the interpreter's
// direct page is at D.
constexpr uint16_t kInterpAStream = 0x2000;
constexpr uint16_t kInterpAD = 0x0A20;

// A handler entered as the dispatch step leaves it: DB $7E, Y at `y` (one
// past the command byte), the bytes from there on.
inline GuestState AtHandler(const std::vector<uint8_t> &bytes, uint16_t d = kInterpAD, uint16_t y = kInterpAStream) {
  GuestState st = PlainState();
  st.db = 0x7E;
  st.d = d;
  st.y = y;
  Put(&st, y, bytes);
  return st;
}

// The run came back to the caller through the end sequence, all natively,
// the position after the stream's last byte saved.
inline void ExpectEnd(const RunResult &r, uint16_t saved, const char *what, uint16_t d = kInterpAD) {
  EXPECT_EQ(r.result, 0u) << what;
  EXPECT_EQ(r.s, kStackTop) << what;
  EXPECT_EQ(r.stack_depth, 0) << what;
  EXPECT_EQ(r.tier_calls, 0) << what;
  EXPECT_EQ(Word(r, (uint16_t)(d + 2)), saved) << what;
  EXPECT_EQ(r.y, saved) << what;
}

}  // namespace gamecode

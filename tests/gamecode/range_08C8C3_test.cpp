// The generated routines of bank 08 from $C8C3 to $CF58 on the reconstructed
// image, as their first cases run them: the two buffer uploads of $C8C3.

#include <gtest/gtest.h>

#include <cstdint>

#include "bank08_util.h"
#include "harness.h"

namespace gamecode {
namespace {

using namespace bank08;

TEST(Range08C8C3Writes, TwoBufferUploadsOnTheFirstCase) {
  CheckFirstCaseStores({
      {0x08C8C3, "M0X0",
       [](const GuestState &, WriteLog *w) { BufferPairUploads(w); }},
  });
}

}  // namespace
}  // namespace gamecode

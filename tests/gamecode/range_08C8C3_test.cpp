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
       [](const GuestState &, WriteLog *w) {
         w->bank = 0x08;
         w->Word(0x4300, 0x1801);
         w->Byte(0x4304, 0x7E);
         VramTransfer(w, 0x4C00, 0x5000, 0x0800);
         VramTransfer(w, 0x5800, 0x6000, 0x0800);
       }},
  });
}

}  // namespace
}  // namespace gamecode

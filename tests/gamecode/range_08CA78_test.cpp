// The generated routines of bank 08 from $CA78 to $CA9A on the reconstructed
// image: the state dispatcher $CA78 of the slot $8035 and its first state
// $CA9A, run natively with D = $0C00 and DB = $08 as the slot sets them.

#include <gtest/gtest.h>

#include <cstdint>

#include "bank08_util.h"
#include "harness.h"

namespace gamecode::range_08CA78 {
namespace {

using namespace bank08;

// The set-up $CA9A (reached from $CA78 with sub-state 0 on its first case):
// OBSEL and VMAIN, then the block of the record at $A770 to VRAM $6000.
void SetUpStores(const GuestState &st, WriteLog *w) {
  w->bank = 0x08;
  w->Byte(0x2101, 0x03);
  w->Byte(0x2115, 0x80);
  BlockUpload(w, RecordCount(0xA770, st.dec));
}

TEST(Range08CA78Writes, SetUpOnTheFirstCase) {
  CheckFirstCaseStores({
      {0x08CA78, "M1X0", SetUpStores},
      {0x08CA9A, "M1X0", SetUpStores},
  });
}

}  // namespace
}  // namespace gamecode::range_08CA78

// The register stores of the screen set-ups of bank 00 $B03F-$BFDC on the
// reconstructed image, run natively: each case line's write log against the
// values the routines store up to their first call whose byte count comes
// from the decompressor (what follows depends on the unpacked data).

#include <gtest/gtest.h>

#include <vector>

#include "harness.h"

namespace gamecode {
namespace {

// A store through DB reaches a register only where DB maps the I/O area.
void DataByte(const GuestState &st, uint16_t addr, uint8_t value, WriteLog *w) {
  if ((st.db & 0x7F) < 0x40) w->writes.push_back({st.db, addr, value});
}
void DataWord(const GuestState &st, uint16_t addr, uint16_t value, WriteLog *w) {
  DataByte(st, addr, (uint8_t)value, w);
  DataByte(st, (uint16_t)(addr + 1), (uint8_t)(value >> 8), w);
}
// The set-up record at DB:$9FB6: ROM in bank $00, work RAM in bank $7E.
const uint8_t *SetUpRecord(const GuestState &st) {
  return st.db == 0x7E ? &st.ram[0x9FB6] : &GuestImage()[0x9FB6 - 0x8000];
}
// VMAIN $80, the channel 0 mode $1801 through DB, VMADD $0000.
void UploadStart(const GuestState &st, uint16_t d, WriteLog *w) {
  DirectByte(w, d, 0x15, 0x80);
  DataWord(st, 0x4300, 0x1801, w);
  DirectWord(w, d, 0x16, 0x0000);
}
// The channel 0 start of $00:9D4D through DB.
void ChannelZeroStart(const GuestState &st, uint16_t src, uint16_t count, WriteLog *w) {
  DataWord(st, 0x4302, src, w);
  DataByte(st, 0x4304, 0x7F, w);
  DataWord(st, 0x4305, count, w);
  DataByte(st, 0x420B, 0x01, w);
}

struct CaseWrites {
  uint32_t entry;
  void (*expect)(const GuestState &, WriteLog *);
};

TEST(RangeB03FWrites, ScreenSetUpsUpToTheirFirstUnpackedCount) {
  const CaseWrites cases[] = {
      // The record at $9FB6 through D = $2100, the unpack, the upload of
      // $0800 bytes from $7F:8800.
      {0x00BEE8,
       [](const GuestState &st, WriteLog *w) {
         PpuRecordWrites(0x2100, SetUpRecord(st), w);
         UploadStart(st, 0x2100, w);
         ChannelZeroStart(st, 0x8800, 0x0800, w);
       }},
      // The record, then the upload start of $BFDC after the unpack.
      {0x00BFBC,
       [](const GuestState &st, WriteLog *w) {
         PpuRecordWrites(0x2100, SetUpRecord(st), w);
         UploadStart(st, 0x2100, w);
       }},
      // With the caller's D and X: the upload start and X bytes from $7F:8000.
      {0x00BFDC,
       [](const GuestState &st, WriteLog *w) {
         UploadStart(st, st.d, w);
         ChannelZeroStart(st, 0x8000, st.x, w);
       }},
  };
  for (const CaseWrites &c : cases) {
    int line = 0;
    for (const GuestState &st : CaseStates(c.entry, "M1X0")) {
      ++line;
      RunResult r;
      if (!RunThroughRow(c.entry, st, &r)) break;
      WriteLog w;
      c.expect(st, &w);
      ASSERT_GE(r.writes.size(), w.writes.size()) << std::hex << c.entry << std::dec << ", case " << line;
      r.writes.resize(w.writes.size());
      EXPECT_EQ(r.writes, w.writes) << std::hex << c.entry << std::dec << ", case " << line;
      Shutdown();
    }
  }
}

}  // namespace
}  // namespace gamecode

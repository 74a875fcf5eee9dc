// The register stores of the screen set-ups of bank 00 $B03F-$BFDC on the
// reconstructed image, run natively: each case line's write log against the
// values the routines store up to their first call whose byte count comes
// from the decompressor (what follows depends on the unpacked data).

#include <gtest/gtest.h>

#include <vector>

#include "bank01_call_watch.h"
#include "harness.h"
#include "snes/bus_globals.h"
#include "snes/video/ppu.h"

namespace gamecode::range_B03F {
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
      // Through DB in a system bank, on to the multiplier: the set of
      // $12:$8000 + 2m after the first block, $9BD8, the sets of $0F:8000 to
      // VRAM $3300 and of $07:800C to $6000, then m x $C0 (m = DB:$0601).
      {0x00BEE8,
       [](const GuestState &st, WriteLog *w) {
         PpuRecordWrites(0x2100, SetUpRecord(st), w);
         UploadStart(st, 0x2100, w);
         ChannelZeroStart(st, 0x8800, 0x0800, w);
         if ((st.db & 0x7F) >= 0x40) return;
         const uint8_t m = st.ram[0x0601];
         ChannelZeroStart(st, 0x8000, UnpackedCount(0x12, (uint16_t)(0x8000 | ((m << 1) & 0xFF)), 0x2100, st.db, st.dec), w);
         w->bank = st.db;
         GraphicsSetLoaderWrites(0x009BD8, st, w);
         w->bank = 0x00;
         DirectWord(w, 0x2100, 0x16, 0x3300);
         ChannelZeroStart(st, 0x8000, UnpackedCount(0x0F, 0x8000, 0x2100, st.db, st.dec), w);
         DirectWord(w, 0x2100, 0x16, 0x6000);
         ChannelZeroStart(st, 0x8000, UnpackedCount(0x07, 0x800C, 0x2100, st.db, st.dec), w);
         DataByte(st, 0x4202, m, w);
         DataByte(st, 0x4203, 0xC0, w);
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

// The window step $B7E5 writes TMW from DB:$0760 when DB:$0605 is zero; the
// display data load $B95F multiplies $0600 by $20 through the caller's DB and
// $0601 by $A0 after its block move (DB = $00).
TEST(RangeB03FWrites, WindowStepAndDisplayDataLoad) {
  CheckEntryWrites({
      {0x00B7E5,
       [](const GuestState &st, WriteLog *w) {
         if (!st.ram[0x0605]) DataByte(st, 0x212E, st.ram[0x0760], w);
       }},
      {0x00B95F,
       [](const GuestState &st, WriteLog *w) {
         DataByte(st, 0x4202, st.ram[0x0600], w);
         DataByte(st, 0x4203, 0x20, w);
         w->Bytes({{0x4202, st.ram[0x0601]}, {0x4203, 0xA0}});
       }},
  });
}

// $BEE8 unpacks the set at $0F:$8000 and sends it to VRAM from word $3300
// (VMAIN $80: each word low byte first); the sets at $12 and $07 that it
// sends before and after go elsewhere.
TEST(RangeB03FVram, SetOfBankFifteenLandsAtWordThreeThreeHundred) {
  for (const GuestState &st : CaseStates(0x00BEE8, "M1X0")) {
    if ((st.db & 0x7F) >= 0x40) continue;  // the registers are out of reach
    const std::vector<uint8_t> set = UnpackedBytes(0x0F, 0x8000, 0x2100, st.db, st.dec);
    ASSERT_GE(set.size(), 2u);
    RunResult r;
    if (!RunThroughRow(0x00BEE8, st, &r)) break;
    ExpectVramHoldsBytes(0x3300, set);
    Shutdown();
  }
}

// $BFBC unpacks the set at $11:$8014 and $BFDC's code sends it (X bytes
// from $7F:8000) to VRAM from word $0000.
TEST(RangeB03FVram, SecondSetUpSendsTheSetOfBankSeventeenToWordZero) {
  for (const GuestState &st : CaseStates(0x00BFBC, "M1X0")) {
    if ((st.db & 0x7F) >= 0x40) continue;  // the registers are out of reach
    const std::vector<uint8_t> set = UnpackedBytes(0x11, 0x8014, 0x2100, st.db, st.dec);
    ASSERT_GE(set.size(), 2u);
    RunResult r;
    if (!RunThroughRow(0x00BFBC, st, &r)) break;
    ExpectVramHoldsBytes(0x0000, set, 256);
    Shutdown();
  }
}

// $B95F expands the block of bank $10 (or $11 once $0600 is $08 or more)
// at entry $8000 + 2 x ($0600 AND 7) into $7F:8000 on.
TEST(RangeB03FCells, DisplayDataLoadExpandsTheBlockItsPassCountSelects) {
  int line = 0;
  for (const GuestState &st : CaseStates(0x00B95F, "M1X0")) {
    ++line;
    const uint8_t n = st.ram[0x0600];
    const std::vector<uint8_t> set =
        UnpackedBytes(n >= 8 ? 0x11 : 0x10, (uint16_t)(0x8000 + 2 * (n & 7)), 0x2100, st.db, st.dec);
    ASSERT_GE(set.size(), 2u) << "case " << line;
    RunResult r;
    if (!RunThroughRow(0x00B95F, st, &r)) break;
    for (size_t i = 0; i < set.size() && i < 256; ++i)
      ASSERT_EQ(r.ram[0x18000 + i], set[i]) << "case " << line << ", byte " << i;
    Shutdown();
  }
}

// $BEE8 replaces the word behind its own return address with $8894: after
// its return the word above the caller's S holds it.
TEST(RangeB03FCells, FirstSetUpPutsItsNewWordBehindTheReturnAddress) {
  int line = 0;
  for (const GuestState &st : CaseStates(0x00BEE8, "M1X0")) {
    ++line;
    RunResult r;
    if (!RunThroughRow(0x00BEE8, st, &r)) break;
    EXPECT_EQ(r.s, (uint16_t)(r.s_at_entry + 2)) << "case " << line;
    EXPECT_EQ(Word(r, (uint16_t)(r.s_at_entry + 3)), 0x8894) << "case " << line;
    Shutdown();
  }
}

// ---- What the screen set-ups hand the unpacker ----

// Each far call to the unpacker's slot $01:8006 gets its set's bank in A
// and its table entry in X; the second of $BEE8 takes X = $80 in the high
// byte and twice byte $0601 (modulo 256) in the low byte.
TEST(RangeB03FCalls, ScreenSetUpsHandTheUnpackerTheirSets) {
  using call_watch::kAny;
  using call_watch::Listed;
  call_watch::ExpectSiteCalls({0x00BEE8}, Listed{0x018006, 0xBEF8, 3, 0x0E, 0x8000});
  call_watch::ExpectSiteCalls({0x00BEE8}, Listed{0x018006, 0xBF1E, 3, 0x12, kAny});
  call_watch::ExpectSiteCalls({0x00BEE8}, Listed{0x018006, 0xBF2E, 3, 0x0F, 0x8000});
  call_watch::ExpectSiteCalls({0x00BEE8}, Listed{0x018006, 0xBF3F, 3, 0x07, 0x800C});
  call_watch::ExpectSiteCalls({0x00BFBC}, Listed{0x018006, 0xBFD8, 3, 0x11, 0x8014});
  call_watch::ExpectSiteCalls({0x00BFBC, 0x00BFDC}, Listed{0x018006, 0xBFF3, 3, 0x0E, 0x800A});
  call_watch::ExpectSiteCalls({0x00BFBC, 0x00BFDC}, Listed{0x018006, 0xC004, 3, 0x0F, 0x8000});
  int seen = 0, line = 0;
  for (const GuestState &st : CaseStates(0x00BEE8, "M1X0")) {
    ++line;
    // Byte $0601 is read through the caller's DB: low work RAM in the system
    // banks and in $7E.
    if ((st.db & 0x7F) >= 0x40 && st.db != 0x7E) continue;
    const uint16_t x = (uint16_t)(0x8000 | (uint8_t)(st.ram[0x0601] << 1));
    RunResult r;
    for (const call_watch::Call &c : call_watch::CallsFrom(0x00BEE8, st, 0x018006, 0xBF1E, 3, &r)) {
      ++seen;
      EXPECT_EQ(c.x, x) << "case " << line;
    }
  }
  EXPECT_GT(seen, 0);
}

// ---- Work-RAM cells of the sequence steps and the list appends ----

RunResult RunEntry(uint32_t entry24, const GuestState &st) {
  const DispatchEntry *row = DispatchRow(entry24);
  EXPECT_TRUE(row && row->fn[2]) << std::hex << entry24;
  return row && row->fn[2] ? RunNative(entry24, row->fn[2], st) : RunResult{};
}

// Step 4 only sets the delay $40; step 5 stores $86 at $0C20 and posts $27
// through $C717, or with $060A set ends the sequence as step 8 does.
TEST(RangeB03FCells, SequenceStepsFourAndFive) {
  struct Case {
    const char *what;
    uint32_t entry;
    uint16_t x;
    uint8_t b60a;
    uint8_t delay, c20, posted, control;
    uint16_t next;
  } cases[] = {
      {"step 4", 0x00B6AD, 0x0008, 0, 0x40, 0x55, 0x55, 0x81, 0x000A},
      {"step 5", 0x00B6B1, 0x000A, 0, 0x40, 0x86, 0x27, 0x81, 0x000C},
      {"step 5, $060A set", 0x00B6B1, 0x000A, 1, 0x01, 0x86, 0x55, 0x00, 0x000A},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.x = c.x;
    st.ram[0x0BA3] = 0x01;
    PutWord(&st, 0x0BA4, c.x);
    st.ram[0x0BA0] = 0x81;
    st.ram[0x060A] = c.b60a;
    st.ram[0x0C20] = 0x55;
    st.ram[0x0323] = 0x55;
    const RunResult r = RunEntry(c.entry, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.ram[0x0BA3], c.delay) << c.what;
    EXPECT_EQ(Word(r, 0x0BA4), c.next) << c.what;
    EXPECT_EQ(r.ram[0x0C20], c.c20) << c.what;
    EXPECT_EQ(r.ram[0x0323], c.posted) << c.what;
    EXPECT_EQ((r.ram[0x0326] & 0x40) != 0, c.posted == 0x27) << c.what;
    EXPECT_EQ(r.ram[0x0BA0], c.control) << c.what;
    Shutdown();
  }
}

// Step 2 with byte $098E nonzero unpacks the set of that bank whose table
// entry is $8000 plus byte $098F to $7F:8000, and keeps the count the
// unpacker leaves in X in word $0BA8.
TEST(RangeB03FCells, LoadingStepTwoUnpacksTheEntryItsBytesName) {
  const struct {
    uint8_t bank, entry_low;
  } cases[] = {{0x10, 0x02}, {0x11, 0x06}};
  for (const auto &c : cases) {
    GuestState st = PlainState();
    st.ram[0x098E] = c.bank;
    st.ram[0x098F] = c.entry_low;
    const uint16_t entry = (uint16_t)(0x8000 | c.entry_low);
    const uint16_t count = UnpackedCount(c.bank, entry, st.d, st.db, st.dec, 0x018006, &st);
    const std::vector<uint8_t> set = UnpackedBytes(c.bank, entry, st.d, st.db, st.dec);
    ASSERT_GE(set.size(), 2u) << std::hex << (int)c.bank;
    const RunResult r = RunEntry(0x00B751, st);
    EXPECT_EQ(Word(r, 0x0BA8), count) << std::hex << (int)c.bank;
    for (size_t i = 0; i < set.size() && i < 256; ++i)
      ASSERT_EQ(r.ram[0x18000 + i], set[i]) << std::hex << (int)c.bank << ", byte " << i;
    Shutdown();
  }
}

// $BA1F appends the piece at $00:BA5D: its record at the list's end offset
// and its end byte after it.
TEST(RangeB03FCells, ThirdListPiece) {
  GuestState st = PlainState();
  st.ram[0x037E] = 0x08;
  const RunResult r = RunEntry(0x00BA1F, st);
  EXPECT_EQ(r.result, 0u);
  const std::vector<uint8_t> &rom = GuestImage();
  for (int b = 0; b < 9; ++b) EXPECT_EQ(r.ram[0x0387 + b], rom[0xBA5D - 0x8000 + b]) << b;
  EXPECT_EQ(r.ram[0x037E], 0x10);
  EXPECT_EQ(r.y, 0xBA5D + 9);
  Shutdown();
}

// ---- Buffers filled from ROM blocks ----

// The object buffer $0100-$02FF all $E0, and LEN bytes at DST equal to the
// ROM bytes from SRC24 on (sources below $8000 are not ROM: skipped).
void ExpectRomBlock(const RunResult &r, uint16_t dst, uint32_t src24, int len, const char *what, int line) {
  if ((src24 & 0xFFFF) < 0x8000 || (src24 & 0xFFFF) + len > 0x10000) return;
  for (int i = 0; i < len; ++i)
    ASSERT_EQ(r.ram[dst + i], ImageByte(src24 + i)) << what << ", case " << line << ", byte " << i;
}
void ExpectObjectBufferCleared(const RunResult &r, const char *what, int line) {
  for (int i = 0x100; i < 0x300; ++i) ASSERT_EQ(r.ram[i], 0xE0) << what << ", case " << line << " at " << std::hex << i;
}

// $BEE8 copies the 512 palette bytes of $00:8035 to $0400, then 32 bytes of
// bank $10 from $FB40 + $C0 x $0601 over colours 48-63; $BFBC and $BFDC copy
// 96 bytes of $00:8235. All three fill the object buffer with $E0.
TEST(RangeB03FCells, ScreenSetUpPaletteBlocks) {
  for (uint32_t entry : {0x00BEE8u, 0x00BFBCu, 0x00BFDCu}) {
    int line = 0;
    for (const GuestState &st : CaseStates(entry, "M1X0")) {
      ++line;
      RunResult r;
      if (!RunThroughRow(entry, st, &r)) break;
      const char *what = entry == 0x00BEE8 ? "$BEE8" : entry == 0x00BFBC ? "$BFBC" : "$BFDC";
      ExpectObjectBufferCleared(r, what, line);
      if (entry == 0x00BEE8) {
        ExpectRomBlock(r, 0x0400, 0x008035, 0x60, what, line);
        ExpectRomBlock(r, 0x0480, 0x0080B5, 0x180, what, line);
        // In decimal mode the sum is a decimal one.
        const uint16_t src = (uint16_t)(0xFB40 + 0xC0 * st.ram[0x0601]);
        if (!st.dec) ExpectRomBlock(r, 0x0460, 0x100000u | src, 32, what, line);
      } else {
        ExpectRomBlock(r, 0x0400, 0x008235, 0x60, what, line);
      }
      Shutdown();
    }
  }
}

// $B95F (binary mode; the multiplier in reach): 32 bytes of $10:FE00 + 32 x $0600 to $0440, 32 of
// bank $08 from word $08:8018 + 160 x $0601 to $0460, the bank-$0D block the
// table at word $0D:8032 names (its length word, then its bytes) to $0540,
// and the reference word of $00:9F57 + (2 x $0600 mod 256) at $0990.
TEST(RangeB03FCells, DisplayDataLoadBlocks) {
  int line = 0;
  for (const GuestState &st : CaseStates(0x00B95F, "M1X0")) {
    ++line;
    if (st.dec) continue;
    RunResult r;
    if (!RunThroughRow(0x00B95F, st, &r)) break;
    const uint8_t n = st.ram[0x0600], m = st.ram[0x0601];
    ExpectObjectBufferCleared(r, "$B95F", line);
    // The multiplier is reached through the caller's DB only where that maps
    // the I/O area.
    if ((st.db & 0x7F) < 0x40) {
      ExpectRomBlock(r, 0x0440, 0x100000u | (uint16_t)(0xFE00 + 32 * n), 32, "$B95F to $0440", line);
      ExpectRomBlock(r, 0x0460, 0x080000u | (uint16_t)(ImageWordAt(0x088018) + 160 * m), 32, "$B95F to $0460",
                     line);
    }
    const uint16_t table = (uint16_t)(ImageWordAt(0x0D8032) + 2 * n);
    if (table < 0x1FFF) {
      const uint16_t block = (uint16_t)(st.ram[table] | st.ram[table + 1] << 8);
      if (block < 0x1FFE) {
        const uint16_t len = (uint16_t)(st.ram[block] | st.ram[block + 1] << 8);
        for (int i = 0; i < len && block + 2 + i < 0x2000; ++i)
          EXPECT_EQ(r.ram[0x0540 + i], st.ram[block + 2 + i]) << "$B95F to $0540, case " << line << ", byte " << i;
      }
    }
    EXPECT_EQ(Word(r, 0x0990), ImageWordAt(0x009F57 + ((2 * n) & 0xFF))) << "case " << line;
    Shutdown();
  }
}

// ---- The transfer list pieces, the sample rings and the request byte ----

// The first COUNT bytes of the ROM piece at $00:PIECE at list offset AT
// from $037F (the writes do not wrap with the offset).
void ExpectPieceAt(const RunResult &r, uint16_t piece, uint8_t at, int count, const char *what) {
  for (int b = 0; b < count; ++b)
    EXPECT_EQ(r.ram[0x037F + at + b], ImageByte(0x000000u | (uint16_t)(piece + b))) << what << ", byte " << b;
}

// Each append entry writes its piece from the end offset on; the phase
// steps that rebuild the list write their pieces one after another from 0.
TEST(RangeB03FCells, ListPiecesOfTheAppendsAndTheSteps) {
  struct Case {
    const char *what;
    uint32_t entry;
    uint8_t end, delay;
    std::vector<uint16_t> pieces;
  } cases[] = {
      {"$BA15", 0x00BA15, 0x00, 0, {0xBA4B}},
      {"$BA15 at $FA", 0x00BA15, 0xFA, 0, {0xBA4B}},
      {"$BA1A", 0x00BA1A, 0x08, 0, {0xBA54}},
      {"$BA24", 0x00BA24, 0x18, 0, {0xBA66}},
      {"$BA29", 0x00BA29, 0x20, 0, {0xBA6F}},
      {"$B751", 0x00B751, 0x40, 0, {0xBA4B, 0xBA54, 0xBA5D}},
      {"$B869", 0x00B869, 0x30, 1, {0xBA54}},
      {"$B8ED", 0x00B8ED, 0x30, 1, {0xBA4B, 0xBA54, 0xBA66, 0xBA6F}},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x037E] = c.end;
    st.ram[0x0BA3] = c.delay;
    st.ram[0x0600] = 0x03;
    const RunResult r = RunEntry(c.entry, st);
    const bool rebuilt = c.entry == 0x00B751 || c.entry == 0x00B869 || c.entry == 0x00B8ED;
    uint8_t at = rebuilt ? 0 : c.end;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      // Each piece's ninth byte is the end byte the next one overwrites.
      ExpectPieceAt(r, c.pieces[i], at, i + 1 == c.pieces.size() ? 9 : 8, c.what);
      at = (uint8_t)(at + 8);
    }
    EXPECT_EQ(r.ram[0x037E], (uint8_t)(at)) << c.what;
    Shutdown();
  }
}

// $BD6A and $BD79 store the counter value (returned in Y) as the word at
// the ring's write index in $7E:7C00 and $7E:7D00, and advance the index by 2.
TEST(RangeB03FCells, SampleRingsTakeTheCounterAtTheirIndex) {
  struct Case {
    uint32_t entry;
    uint32_t ring, index_at, other;
    uint8_t index;
  } cases[] = {
      {0x00BD6A, 0x7C00, 0x7FF2, 0x7D00, 0x10},
      {0x00BD79, 0x7D00, 0x7FF0, 0x7C00, 0x20},
      {0x00BD79, 0x7D00, 0x7FF0, 0x7C00, 0x80},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[c.index_at] = c.index;
    for (int i = 0; i < 0x100; ++i) st.ram[c.ring + i] = st.ram[c.other + i] = 0xA5;
    const RunResult r = RunEntry(c.entry, st);
    EXPECT_EQ(r.ram[c.ring + c.index] | r.ram[c.ring + c.index + 1] << 8, (int)r.y) << std::hex << c.entry;
    EXPECT_EQ(r.y & 0xFE00, 0u) << std::hex << c.entry;
    EXPECT_EQ(r.ram[c.index_at], (uint8_t)(c.index + 2)) << std::hex << c.entry;
    for (int i = 0; i < 0x100; ++i) {
      if (i == c.index || i == c.index + 1) continue;
      ASSERT_EQ(r.ram[c.ring + i], 0xA5) << std::hex << c.entry << " " << i;
    }
    for (int i = 0; i < 0x100; ++i) ASSERT_EQ(r.ram[c.other + i], 0xA5) << std::hex << c.entry << " " << i;
    Shutdown();
  }
}

// $BEE8 starts the fade by storing $82 at the fade counter $0C10 (its own
// first store there; the fade then counts it down).
std::vector<uint8_t> s_fade_counter_stores;
void NoteFadeCounterStore(uint32_t offset) { s_fade_counter_stores.push_back(g_ram[offset]); }
void WatchFadeCounter() {
  s_fade_counter_stores.clear();
  WatchStores(0x0C10, 1, NoteFadeCounterStore);
}
TEST(RangeB03FCells, FirstSetUpStartsTheFadeWithEightyTwo) {
  const DispatchEntry *row = DispatchRow(0x00BEE8);
  ASSERT_TRUE(row && row->fn[2]);
  int line = 0;
  for (const GuestState &st : CaseStates(0x00BEE8, "M1X0")) {
    ++line;
    RunNative(0x00BEE8, row->fn[2], st, WatchFadeCounter);
    ASSERT_FALSE(s_fade_counter_stores.empty()) << "case " << line;
    EXPECT_EQ(s_fade_counter_stores[0], 0x82) << "case " << line;
    Shutdown();
  }
}

// $BDFC stores the latched vertical counter as a word at $7E:X (X = A):
// OPVCT's first read is the low byte, its second read bit 8, which the
// routine keeps alone; Y and the stored word agree, X ends 2 further on.
uint16_t s_latched_line = 0;
void LatchLine() {
  g_snes->ppu->vCounterLatch = s_latched_line;
  g_snes->ppu->vCounterSecond = 0;
}
TEST(RangeB03FCells, CounterStoreKeepsBitEightOfTheLatchedLine) {
  const DispatchEntry *row = DispatchRow(0x00BDFC);
  ASSERT_TRUE(row && row->fn[2]);
  for (uint16_t line : {0x0000, 0x00FF, 0x0105, 0x01FF}) {
    GuestState st = PlainState();
    st.a = 0x7C10;
    st.db = 0x00;
    s_latched_line = line;
    const RunResult r = RunNative(0x00BDFC, row->fn[2], st, LatchLine);
    EXPECT_EQ(Word(r, 0x7C10), line) << std::hex << line;
    EXPECT_EQ(r.y, line) << std::hex << line;
    EXPECT_EQ(r.x, 0x7C12) << std::hex << line;
    Shutdown();
  }
}

// $B939 stores $82 at the request byte $0049 when its delay runs out (the
// frame responder answers the store, so the log shows it).
TEST(RangeB03FCells, LastDelayStepPostsItsRequestByte) {
  for (uint8_t delay : {1, 3}) {
    GuestState st = PlainState();
    st.ram[0x0BA3] = delay;
    const RunResult r = RunEntry(0x00B939, st);
    bool posted = false;
    for (const auto &w : ResponderLog()) posted |= w.first == 0x49 && w.second == 0x82;
    EXPECT_EQ(posted, delay == 1) << (int)delay;
    EXPECT_EQ(r.ram[0x0BA3], (uint8_t)(delay - 1));
    Shutdown();
  }
}

}  // namespace
}  // namespace gamecode::range_B03F

// The state stream in its memory, count and file forms.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

#include "platform/state_stream.h"

namespace {

// The tests use its address, not its behaviour: a stream whose transfer callback points here
// matches none of the built-in stream kinds.
void foreign_transfer(RtlStateStream *, void *, size_t) {}

TEST(MemoryStream, WritesThenReadsBack) {
  uint8_t buf[8] = {};
  RtlStateStream w = rtl_stream_memory_writer(buf, sizeof(buf));
  uint32_t a = 0x11223344;
  uint16_t b = 0x5566;
  rtl_sl(&w, a);
  rtl_sl(&w, b);
  EXPECT_FALSE(w.failed);
  // rtl_sl moves as many bytes as the variable has, so the two writes advance the position by 4 +
  // 2.
  EXPECT_EQ(w.position, 6u);
  // Values lie low byte first: 0x11223344 gives 44 33 22 11 and 0x5566 adds 66 55, so index 5
  // holds the high byte of b.
  EXPECT_EQ(buf[0], 0x44);
  EXPECT_EQ(buf[5], 0x55);

  // The size is the 6 bytes written rather than the whole buffer, so the two reads must end with
  // exactly 0 remaining.
  RtlStateStream r = rtl_stream_memory_reader(buf, 6);
  uint32_t a2 = 0;
  uint16_t b2 = 0;
  rtl_sl(&r, a2);
  rtl_sl(&r, b2);
  EXPECT_EQ(a2, a);
  EXPECT_EQ(b2, b);
  EXPECT_EQ(RtlStateBytesRemaining(&r), 0);
}

// One row of the transfer table: how the stream is set up, how many bytes are moved, and what
// state it must be left in.
struct TransferCase {
  const char *what;
  bool write;
  // With write set this selects count mode, which advances the position and stores nothing; with a
  // reader it makes a transfer fail.
  bool null_buffer;
  uint64_t size;
  uint64_t position;
  size_t n;
  bool fails;
  // Equal to position in the failing rows, since a failed transfer must not advance.
  uint64_t position_after;
};

// GoogleTest finds this overload by argument type and prints the row's text; without it the
// parameter would be shown as raw bytes.
void PrintTo(const TransferCase &c, std::ostream *os) { *os << c.what; }


class MemoryTransferTable : public ::testing::TestWithParam<TransferCase> {};

TEST_P(MemoryTransferTable, FollowsTheRules) {
  const TransferCase c = GetParam();
  // The stream's memory and the caller's data start with different fills, so a byte moved in
  // either direction by a failed transfer would show.
  std::vector<uint8_t> buf(64, 0xAB);
  // Holds one element even for n = 0, so data() points at real storage and data[0] can be read.
  std::vector<uint8_t> data(c.n ? c.n : 1, 0x5A);
  RtlStateStream s = c.write ? rtl_stream_memory_writer(c.null_buffer ? nullptr : buf.data(), c.size)
                             : rtl_stream_memory_reader(c.null_buffer ? nullptr : buf.data(), c.size);
  // Set directly, so a row can start anywhere, even close to UINT64_MAX, without moving bytes
  // first.
  s.position = c.position;
  s.transfer(&s, data.data(), c.n);
  EXPECT_EQ(s.failed != 0, c.fails) << c.what;
  EXPECT_EQ(s.position, c.position_after) << c.what;
  if (c.fails) {
    // Nothing moved in either direction.
    EXPECT_EQ(std::vector<uint8_t>(64, 0xAB), buf) << c.what;
    EXPECT_EQ(data[0], 0x5A) << c.what;
  }
}

// The limits are inclusive: 60 + 4 = 64 fits a size of 64, while 61 + 4 = 65 fails. The count row
// passes with size 0, so the size is no limit there. In the overflow row UINT64_MAX - 2 + 4 wraps
// round to 1, so a bounds check that just adds the two numbers would miss it.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryTransferTable,
    ::testing::Values(TransferCase{"write fits exactly", true, false, 64, 60, 4, false, 64},
                      TransferCase{"write one past the end", true, false, 64, 61, 4, true, 61},
                      TransferCase{"read fits exactly", false, false, 64, 0, 64, false, 64},
                      TransferCase{"read past the end", false, false, 10, 8, 4, true, 8},
                      TransferCase{"count mode adds", true, true, 0, 100, 40, false, 140},
                      TransferCase{"reading without a buffer", false, true, 64, 0, 1, true, 0},
                      TransferCase{"position overflow", true, true, 0, UINT64_MAX - 2, 4, true,
                                   UINT64_MAX - 2},
                      TransferCase{"zero bytes at the end", false, false, 8, 8, 0, false, 8}));

TEST(MemoryStream, FailedStreamIgnoresLaterTransfers) {
  uint8_t src[4] = {1, 2, 3, 4};
  RtlStateStream r = rtl_stream_memory_reader(src, sizeof(src));
  uint8_t big[8];
  // Asks for 8 bytes where 4 exist. The whole request is refused, with no partial copy, which is
  // why the position is still 0 below.
  r.transfer(&r, big, sizeof(big));
  ASSERT_TRUE(r.failed);
  // A callback that keeps reading after the failure gets nothing.
  uint8_t one = 0xEE;
  // One byte at position 0 would fit in the 4 available, so the failed flag alone has to stop this
  // read.
  r.transfer(&r, &one, 1);
  EXPECT_EQ(one, 0xEE);
  EXPECT_EQ(r.position, 0u);
  EXPECT_EQ(RtlStateBytesRemaining(&r), -1);
}

TEST(MemoryStream, PeekLooksAheadWithoutMoving) {
  uint8_t src[16];
  for (int i = 0; i < 16; i++) src[i] = (uint8_t)i;
  RtlStateStream r = rtl_stream_memory_reader(src, sizeof(src));
  r.position = 4;
  uint8_t got[4] = {};
  // The offset counts from the current position: 4 + 8 = 12, and since each source byte holds its
  // own index, the bytes 12 to 15 are expected.
  ASSERT_EQ(r.peek(&r, 8, got, 4), 1);
  EXPECT_EQ(got[0], 12);
  EXPECT_EQ(got[3], 15);
  EXPECT_EQ(r.position, 4u);
  // 4 + 9 + 4 = 17, one more than the 16 bytes held.
  EXPECT_EQ(r.peek(&r, 9, got, 4), 0);  // would run past the size
  RtlStateStream w = rtl_stream_memory_writer(src, sizeof(src));
  EXPECT_EQ(w.peek(&w, 0, got, 1), 0);  // a writing stream reports nothing
}

// A memory reader hands out its next bytes where they lie and moves past
// them; a short one fails, every other stream says "read a copy" (null)
// and is left as it was.
TEST(MemoryStream, TakeInPlaceHandsOutOnlyAMemoryReadersBytes) {
  uint8_t src[16];
  for (int i = 0; i < 16; i++) src[i] = (uint8_t)i;
  // Each row carries a ready-made stream by value, so the streams of different rows share src but
  // no position or failure state.
  struct Case {
    const char *what;
    RtlStateStream stream;
    uint64_t position;
    size_t n;
    int at;  // -1: null
    bool failed;
  };
  // Marked by hand while position and length stay in range, so the refusal can come from nothing
  // but the flag.
  RtlStateStream failed = rtl_stream_memory_reader(src, sizeof(src));
  failed.failed = 1;
  RtlStateStream foreign = rtl_stream_memory_reader(src, sizeof(src));
  // Apart from the callback this equals a usable memory reader, so the callback is what must tell
  // the two apart.
  foreign.transfer = foreign_transfer;
  // From position 4, 12 bytes reach 16 exactly and 13 do not. Taking nothing at 16 gives src + 16,
  // a valid end pointer and not null. With a 64-bit size_t, 4 + SIZE_MAX wraps to 3, which would
  // look in range if merely added. A reader without a buffer gives null but is not marked failed,
  // unlike the same stream in a plain transfer of one byte.
  const Case cases[] = {
      {"reader", rtl_stream_memory_reader(src, sizeof(src)), 4, 8, 4, false},
      {"reader, to the last byte", rtl_stream_memory_reader(src, sizeof(src)), 4, 12, 4, false},
      {"reader, nothing", rtl_stream_memory_reader(src, sizeof(src)), 16, 0, 16, false},
      {"reader, one byte short", rtl_stream_memory_reader(src, sizeof(src)), 4, 13, -1, true},
      {"reader, past the end", rtl_stream_memory_reader(src, sizeof(src)), 20, 1, -1, true},
      {"reader, length wrapping", rtl_stream_memory_reader(src, sizeof(src)), 4, SIZE_MAX, -1, true},
      {"reader without a buffer", rtl_stream_memory_reader(nullptr, 0), 0, 1, -1, false},
      {"failed reader", failed, 4, 1, -1, true},
      {"writer", rtl_stream_memory_writer(src, sizeof(src)), 4, 1, -1, false},
      {"counter", rtl_stream_counter(), 4, 1, -1, false},
      {"file reader", rtl_stream_file(nullptr, false), 4, 1, -1, false},
      {"foreign reader", foreign, 4, 1, -1, false},
  };
  for (const Case &c : cases) {
    // Works on a copy because the rows are const and the call changes position and failed.
    RtlStateStream s = c.stream;
    s.position = c.position;
    const uint8_t *got = rtl_stream_take_in_place(&s, c.n);
    EXPECT_EQ(got, c.at < 0 ? nullptr : src + c.at) << c.what;
    // A null result leaves the position alone whether or not the stream was marked failed, so a
    // caller can fall back to a copying read from the same place.
    EXPECT_EQ(s.position, c.at < 0 ? c.position : c.position + c.n) << c.what;
    EXPECT_EQ(s.failed != 0, c.failed) << c.what;
  }
}

TEST(MemoryStream, BytesRemaining) {
  uint8_t buf[10] = {};
  RtlStateStream w = rtl_stream_memory_writer(buf, sizeof(buf));
  // -1 means there is no count to give; it is distinct from 0, which a reader at its end returns.
  EXPECT_EQ(RtlStateBytesRemaining(&w), -1);
  RtlStateStream r = rtl_stream_memory_reader(buf, sizeof(buf));
  r.position = 3;
  EXPECT_EQ(RtlStateBytesRemaining(&r), 7);
  r.position = 11;
  // Position 11 lies past the size of 10; an unsigned 10 - 11 would come out as a huge count.
  EXPECT_EQ(RtlStateBytesRemaining(&r), -1);
  EXPECT_EQ(RtlStateBytesRemaining(nullptr), -1);
}

TEST(StateStream, FailOnlyMarksKnownStreams) {
  RtlStateStream r = rtl_stream_memory_reader(nullptr, 0);
  RtlStateStreamFail(&r);
  EXPECT_TRUE(r.failed);
  // Value-initialised, so failed starts at 0 and the check below shows that the call left it
  // alone.
  RtlStateStream other{};
  other.transfer = foreign_transfer;
  RtlStateStreamFail(&other);
  EXPECT_FALSE(other.failed);
  EXPECT_EQ(RtlStateBytesRemaining(&other), -1);
  // Passes by returning: a null stream is accepted and ignored.
  RtlStateStreamFail(nullptr);
}

TEST(FileStream, ReadsPeeksAndCountsRemaining) {
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  // The writer and the reader share one FILE, so the rewind between them matters: it returns to
  // the start, and C requires a reposition when switching from writing to reading.
  RtlStateStream w = rtl_stream_file(f, true);
  uint8_t bytes[32];
  // Multiples of 3 let a value tell which offset it came from.
  for (int i = 0; i < 32; i++) bytes[i] = (uint8_t)(i * 3);
  w.transfer(&w, bytes, sizeof(bytes));
  EXPECT_FALSE(w.failed);
  EXPECT_EQ(RtlStateBytesRemaining(&w), -1);
  uint8_t tmp[1];
  EXPECT_EQ(w.peek(&w, 0, tmp, 1), 0);
  rewind(f);

  RtlStateStream r = rtl_stream_file(f, false);
  uint8_t head[4];
  r.transfer(&r, head, 4);
  EXPECT_EQ(head[1], 3);
  EXPECT_EQ(RtlStateBytesRemaining(&r), 28);
  uint8_t ahead[2];
  // Offset 10 from position 4 is byte 14, which holds 42.
  ASSERT_EQ(r.peek(&r, 10, ahead, 2), 1);
  EXPECT_EQ(ahead[0], (uint8_t)(14 * 3));
  EXPECT_EQ(ftell(f), 4);                  // position put back
  // Offset 27 from position 4 is byte 31, the last of the 32, so one of the two bytes is missing.
  // The file position must be restored on this path too.
  EXPECT_EQ(r.peek(&r, 27, ahead, 2), 0);  // fewer bytes than asked
  EXPECT_EQ(ftell(f), 4);
  uint8_t rest[40];
  r.transfer(&r, rest, sizeof(rest));  // short read
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(RtlStateBytesRemaining(&r), -1);
  fclose(f);
}

// A file whose seek back to one position fails once it has moved away,
// as a device that loses its place would.
struct LosingFile {
  std::vector<uint8_t> bytes;
  // Where the device itself stands; the tests read it to see whether the stream moved the file.
  off64_t pos = 0;
  // A seek to this offset fails unless the device is already there; -1 is the setting in which the
  // tests' seeks all work.
  off64_t refuse_return_to = -1;
};

// Read callback for fopencookie: copies what is left, up to n bytes, and returns the count. At the
// end that is 0, which stdio takes as end of file.
ssize_t losing_read(void *c, char *buf, size_t n) {
  LosingFile *f = static_cast<LosingFile *>(c);
  // The comparison comes first because the subtraction is unsigned and would wrap for a position
  // past the end.
  const size_t left = f->pos < (off64_t)f->bytes.size() ? f->bytes.size() - (size_t)f->pos : 0;
  const size_t k = n < left ? n : left;
  memcpy(buf, f->bytes.data() + f->pos, k);
  f->pos += (off64_t)k;
  return (ssize_t)k;
}

// Seek callback for fopencookie: offset is both input and output, so the new absolute position has
// to be written back. It returns 0 on success and -1 on failure.
int losing_seek(void *c, off64_t *offset, int whence) {
  LosingFile *f = static_cast<LosingFile *>(c);
  off64_t to = whence == SEEK_SET ? *offset : whence == SEEK_CUR ? f->pos + *offset : (off64_t)f->bytes.size() + *offset;
  // A seek that does not move, such as SEEK_CUR with 0, still succeeds at the refused offset. A
  // refusal leaves the position where it was, so the device stays stranded.
  if (to == f->refuse_return_to && f->pos != to) return -1;
  f->pos = to;
  *offset = to;
  return 0;
}

FILE *open_losing(LosingFile *f) {
  // The write and close callbacks stay null, so fclose leaves the LosingFile to the test, which
  // must keep it alive as long as the FILE.
  cookie_io_functions_t io{};
  io.read = losing_read;
  io.seek = losing_seek;
  FILE *file = fopencookie(f, "rb", io);
  if (file) setvbuf(file, nullptr, _IONBF, 0);  // every read and seek reaches the device
  return file;
}

TEST(FileStream, PeekThatCannotSeekBackFailsTheStream) {
  LosingFile lf;
  lf.bytes.assign(64, 0x11);
  FILE *f = open_losing(&lf);
  ASSERT_NE(f, nullptr);
  RtlStateStream r = rtl_stream_file(f, false);
  uint8_t head[4];
  r.transfer(&r, head, 4);
  ASSERT_FALSE(r.failed);
  uint8_t ahead[4];
  ASSERT_EQ(r.peek(&r, 8, ahead, 4), 1);  // seeking back works so far
  // The reader stands at 4 after its first transfer, so from here the peek can still go out to
  // byte 12 but cannot return.
  lf.refuse_return_to = 4;
  // The 4 bytes lie well inside the 64, so the result is 0 because of the lost position, not for
  // want of data.
  EXPECT_EQ(r.peek(&r, 8, ahead, 4), 0);
  EXPECT_TRUE(r.failed);
  const off64_t stranded = lf.pos;
  r.transfer(&r, head, 4);  // and nothing more is read from the wrong place
  EXPECT_EQ(lf.pos, stranded);
  fclose(f);
}

TEST(FileStream, RemainingCountThatCannotSeekBackFailsTheStream) {
  LosingFile lf;
  lf.bytes.assign(32, 0x22);
  FILE *f = open_losing(&lf);
  ASSERT_NE(f, nullptr);
  RtlStateStream r = rtl_stream_file(f, false);
  uint8_t head[2];
  r.transfer(&r, head, 2);
  // 32 - 2 = 30. Getting the count moves the file position and puts it back, which the device
  // still allows here.
  EXPECT_EQ(RtlStateBytesRemaining(&r), 30);
  lf.refuse_return_to = 2;
  EXPECT_EQ(RtlStateBytesRemaining(&r), -1);
  EXPECT_TRUE(r.failed);
  fclose(f);
}

// Changed-block copies: dst ends equal to src whatever the sizes and where
// the bytes differ, and the result says whether any did.
struct ChangedCase {
  const char *what;
  size_t n;
  long at;  // the one byte that differs, or -1
};

void PrintTo(const ChangedCase &c, std::ostream *os) { *os << c.what; }

class CopyChangedTable : public ::testing::TestWithParam<ChangedCase> {};

TEST_P(CopyChangedTable, LeavesTheDestinationEqualToTheSource) {
  const ChangedCase c = GetParam();
  // One byte more than the copy, as a sentinel behind its end.
  std::vector<uint8_t> src(c.n + 1), dst(c.n + 1);
  // Neighbouring bytes differ by 7, so a copy that is off by one place would not compare equal.
  for (size_t i = 0; i <= c.n; i++) src[i] = (uint8_t)(i * 7 + 3);
  dst = src;
  dst[c.n] = src[c.n] ^ 0xFF;  // one byte past the copy stays as it was
  // XOR with a nonzero value is sure to change the byte, whatever the pattern put there.
  if (c.at >= 0) dst[(size_t)c.at] ^= 0x41;
  EXPECT_EQ(rtl_copy_changed(dst.data(), src.data(), c.n), c.at >= 0);
  EXPECT_TRUE(std::equal(src.begin(), src.begin() + (long)c.n, dst.begin()));
  EXPECT_EQ(dst[c.n], (uint8_t)(src[c.n] ^ 0xFF));
}

// The extra 5 bytes leave a short tail behind the whole blocks; offset 3 * kRtlChangedBlock + 4 is
// the last of them. Names count blocks from 1, so 16 * kRtlChangedBlock - 1 ends block 16 and the
// next byte starts block 17.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyChangedTable,
    ::testing::Values(ChangedCase{"nothing differs", 3 * kRtlChangedBlock + 5, -1},
                      ChangedCase{"the first byte", 3 * kRtlChangedBlock + 5, 0},
                      ChangedCase{"the last byte of a block", 3 * kRtlChangedBlock + 5, kRtlChangedBlock - 1},
                      ChangedCase{"the first byte of a block", 3 * kRtlChangedBlock + 5, kRtlChangedBlock},
                      ChangedCase{"the last byte of a short tail", 3 * kRtlChangedBlock + 5,
                                  3 * kRtlChangedBlock + 4},
                      ChangedCase{"less than a block", 100, 99}, ChangedCase{"no bytes", 0, -1},
                      // Long ranges, as a state's memories are.
                      ChangedCase{"nothing differs in 40 blocks", 40 * kRtlChangedBlock + 5, -1},
                      ChangedCase{"the end of block 16 of 40", 40 * kRtlChangedBlock + 5, 16 * kRtlChangedBlock - 1},
                      ChangedCase{"the start of block 17 of 40", 40 * kRtlChangedBlock + 5, 16 * kRtlChangedBlock},
                      ChangedCase{"block 37 of 40", 40 * kRtlChangedBlock + 5, 36 * kRtlChangedBlock + 300},
                      ChangedCase{"the last byte of 40 blocks", 40 * kRtlChangedBlock + 5, 40 * kRtlChangedBlock + 4}));

// Two pages, the first one read-only: a copy that writes a block that is
// already equal faults.
struct GuardedPages {
  // Must stay declared before p, whose initialiser uses it: members are initialised in declaration
  // order.
  size_t page = (size_t)sysconf(_SC_PAGESIZE);
  uint8_t *p = static_cast<uint8_t *>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  // Call it once the first page has its contents; a later write there raises SIGSEGV and ends the
  // test program.
  void protect_first() { ASSERT_EQ(mprotect(p, page, PROT_READ), 0); }
  ~GuardedPages() { munmap(p, 2 * page); }
};

TEST(CopyChanged, WritesNoBlockThatIsAlreadyEqual) {
  GuardedPages g;
  ASSERT_NE(g.p, MAP_FAILED);
  // With whole blocks in a page, no block spans both pages. Otherwise a change in the second page
  // could call for a write to the protected one.
  ASSERT_EQ(g.page % kRtlChangedBlock, 0u);
  std::vector<uint8_t> src(2 * g.page);
  for (size_t i = 0; i < src.size(); i++) src[i] = (uint8_t)(i ^ (i >> 8));
  memcpy(g.p, src.data(), src.size());
  // The difference lies in the second, writable page, so the first page must be compared but not
  // written.
  src[g.page + 17] ^= 0x80;
  g.protect_first();
  EXPECT_TRUE(rtl_copy_changed(g.p, src.data(), src.size()));
  EXPECT_EQ(memcmp(g.p, src.data(), src.size()), 0);

  // The same through a reading stream that rewrites only what changed.
  src[g.page + 900] ^= 0x01;
  RtlStateStream r = rtl_stream_memory_reader(src.data(), src.size());
  // The transfer still covers both pages, and the first is still read-only, so a plain copy here
  // would fault.
  r.changed_only = 1;
  r.transfer(&r, g.p, src.size());
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(memcmp(g.p, src.data(), src.size()), 0);
}

TEST(CopyChanged, ZeroesOnlyBlocksThatAreNotZero) {
  GuardedPages g;
  ASSERT_NE(g.p, MAP_FAILED);
  memset(g.p, 0, 2 * g.page);
  // Just the last byte is nonzero, so the zeroing has to write near the end of the second page and
  // leave the first alone.
  g.p[2 * g.page - 1] = 9;
  g.protect_first();
  rtl_zero_changed(g.p, 2 * g.page);
  for (size_t i = 0; i < 2 * g.page; i++) ASSERT_EQ(g.p[i], 0) << i;
}

}  // namespace

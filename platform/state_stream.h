// The stream every saveload function reads from or writes to. Two forms share
// the record: memory (a caller's buffer, or none to only count bytes) and file
// (a caller's open FILE). The transfer function tells the forms apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct RtlStateStream;
typedef void (*RtlStateTransferFn)(RtlStateStream *s, void *data, size_t n);
typedef int (*RtlStatePeekFn)(RtlStateStream *s, size_t offset, void *dst, size_t n);

struct RtlStateStream {
  RtlStateTransferFn transfer;  // moves n bytes in the stream's direction
  RtlStatePeekFn peek;          // may be null
  // Memory form.
  uint8_t *buffer;    // null in count mode
  uint64_t size;      // capacity when writing, length when reading
  uint64_t position;  // next byte; in count mode the running total
  // File form.
  FILE *file;
  uint8_t is_write;   // 1 while saving or counting
  uint8_t failed;     // set on the first failure; later transfers do nothing
  // Memory form: a large transfer writes only the blocks of its destination
  // that differ from the source (see rtl_copy_changed). For a destination
  // that already holds a state close to the one moved: a rollback load over
  // the machine it was saved from a frame earlier.
  uint8_t changed_only;
};

// Makes dst equal to src (n bytes, not overlapping), writing only the
// blocks of kRtlChangedBlock bytes that differ; 1 when any byte differed.
// A state saved into the buffer that held the previous frame's, or loaded
// over the machine a frame later, rewrites only what changed meanwhile.
constexpr size_t kRtlChangedBlock = 1024;
bool rtl_copy_changed(void *dst, const void *src, size_t n);
// Makes n bytes of dst zero, writing only the blocks that are not zero yet.
void rtl_zero_changed(void *dst, size_t n);

// A memory reader's next n bytes where they lie in its buffer, the position
// moved past them: a load judges a block there and takes it, without a
// copy of its own first. Null for a stream of another form (or writing, or
// failed): the caller reads into a copy. Null, with the stream failed, when
// fewer than n bytes remain.
const uint8_t *rtl_stream_take_in_place(RtlStateStream *s, size_t n);

// Transfers move n bytes, or set failed and move nothing. Peeks copy n
// bytes lying offset bytes past the position without moving it and return
// 1, or 0 when writing, failed or short. A file peek (or the remaining-bytes
// count) that cannot seek back fails the stream: it no longer stands where
// its reader thinks.
void memory_sli_func(RtlStateStream *s, void *data, size_t n);
int memory_sli_peek(RtlStateStream *s, size_t offset, void *dst, size_t n);
void file_sli_func(RtlStateStream *s, void *data, size_t n);
int file_sli_peek(RtlStateStream *s, size_t offset, void *dst, size_t n);

// Stream constructors (the stream lives on the caller's stack).
RtlStateStream rtl_stream_memory_writer(uint8_t *buffer, uint64_t capacity);
RtlStateStream rtl_stream_memory_reader(const uint8_t *buffer, uint64_t length);
RtlStateStream rtl_stream_counter();  // counts bytes, stores nothing
RtlStateStream rtl_stream_file(FILE *f, bool is_write);

// Sets the failed flag of a memory or file stream (for callbacks that reject
// what they read). Null or foreign streams are left alone.
void RtlStateStreamFail(RtlStateStream *s);

// Bytes left to read, or -1 (null, foreign, writing or failed stream, or a
// failed tell/seek).
int64_t RtlStateBytesRemaining(RtlStateStream *s);

inline bool rtl_stream_loading(const RtlStateStream *s) { return !s->is_write; }

// Transfers one plain value as its raw little-endian image.
template <typename T>
inline void rtl_sl(RtlStateStream *s, T &v) {
  s->transfer(s, &v, sizeof(T));
}

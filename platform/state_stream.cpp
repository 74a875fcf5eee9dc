// The state stream every saveload function reads or writes: memory and file forms.
#include "platform/state_stream.h"

#include <cstring>

void memory_sli_func(RtlStateStream *s, void *data, size_t n) {
  if (s->failed)
    return;
  if (s->position + n < s->position) {
    s->failed = 1;
    return;
  }
  if (!s->buffer) {
    if (s->is_write)
      s->position += n;
    else
      s->failed = 1;
    return;
  }
  if (s->position + n > s->size) {
    s->failed = 1;
    return;
  }
  if (n) {
    uint8_t *dst = s->is_write ? s->buffer + s->position : static_cast<uint8_t *>(data);
    const uint8_t *src = s->is_write ? static_cast<const uint8_t *>(data) : s->buffer + s->position;
    if (s->changed_only && n > kRtlChangedBlock)
      rtl_copy_changed(dst, src, n);
    else
      memcpy(dst, src, n);
  }
  s->position += n;
}

// A span of blocks is compared whole first, and block by block only when
// it differs: most of a state a frame apart is unchanged, and one
// comparison over a span costs less than one a block.
constexpr size_t kSpan = 16 * kRtlChangedBlock;

bool rtl_copy_changed(void *dst, const void *src, size_t n) {
  uint8_t *d = static_cast<uint8_t *>(dst);
  const uint8_t *from = static_cast<const uint8_t *>(src);
  bool changed = false;
  for (size_t span = 0; span < n; span += kSpan) {
    const size_t end = n - span < kSpan ? n : span + kSpan;
    if (memcmp(d + span, from + span, end - span) == 0) continue;
    for (size_t at = span; at < end; at += kRtlChangedBlock) {
      const size_t len = end - at < kRtlChangedBlock ? end - at : kRtlChangedBlock;
      if (memcmp(d + at, from + at, len) != 0) {
        memcpy(d + at, from + at, len);
        changed = true;
      }
    }
  }
  return changed;
}

void rtl_zero_changed(void *dst, size_t n) {
  static const uint8_t kZeros[kSpan] = {};
  uint8_t *d = static_cast<uint8_t *>(dst);
  for (size_t span = 0; span < n; span += kSpan) {
    const size_t end = n - span < kSpan ? n : span + kSpan;
    if (memcmp(d + span, kZeros, end - span) == 0) continue;
    for (size_t at = span; at < end; at += kRtlChangedBlock) {
      const size_t len = end - at < kRtlChangedBlock ? end - at : kRtlChangedBlock;
      if (memcmp(d + at, kZeros, len) != 0) memset(d + at, 0, len);
    }
  }
}

const uint8_t *rtl_stream_take_in_place(RtlStateStream *s, size_t n) {
  if (s->transfer != memory_sli_func || s->is_write || s->failed || !s->buffer)
    return nullptr;
  if (s->position + n < s->position || s->position + n > s->size) {
    s->failed = 1;
    return nullptr;
  }
  const uint8_t *at = s->buffer + s->position;
  s->position += n;
  return at;
}

int memory_sli_peek(RtlStateStream *s, size_t offset, void *dst, size_t n) {
  if (s->is_write || s->failed || !s->buffer)
    return 0;
  uint64_t at = s->position + offset;
  if (at < s->position || at + n < at || at + n > s->size)
    return 0;
  if (n)
    memcpy(dst, s->buffer + at, n);
  return 1;
}

void file_sli_func(RtlStateStream *s, void *data, size_t n) {
  if (s->failed)
    return;
  if (!s->file) {
    s->failed = 1;
    return;
  }
  size_t done = s->is_write ? fwrite(data, 1, n, s->file) : fread(data, 1, n, s->file);
  if (done != n)
    s->failed = 1;
}

int file_sli_peek(RtlStateStream *s, size_t offset, void *dst, size_t n) {
  if (s->is_write || s->failed || !s->file)
    return 0;
  long cur = ftell(s->file);
  if (cur < 0)
    return 0;
  // A peek reaches no further than 2 GiB into the file (fseek's long offset).
  if ((uint64_t)cur + offset > 0x7FFFFFFFull)
    return 0;
  if (fseek(s->file, cur + (long)offset, SEEK_SET) != 0)
    return 0;
  size_t got = n ? fread(dst, 1, n, s->file) : 0;
  if (fseek(s->file, cur, SEEK_SET) != 0) {
    // The stream no longer stands where its reader thinks.
    s->failed = 1;
    return 0;
  }
  return got == n ? 1 : 0;
}

RtlStateStream rtl_stream_memory_writer(uint8_t *buffer, uint64_t capacity) {
  RtlStateStream s{};
  s.transfer = memory_sli_func;
  s.peek = memory_sli_peek;
  s.buffer = buffer;
  s.size = capacity;
  s.is_write = 1;
  return s;
}

RtlStateStream rtl_stream_memory_reader(const uint8_t *buffer, uint64_t length) {
  RtlStateStream s{};
  s.transfer = memory_sli_func;
  s.peek = memory_sli_peek;
  // Loading never writes through the buffer.
  s.buffer = const_cast<uint8_t *>(buffer);
  s.size = length;
  s.is_write = 0;
  return s;
}

RtlStateStream rtl_stream_counter() { return rtl_stream_memory_writer(nullptr, 0); }

RtlStateStream rtl_stream_file(FILE *f, bool is_write) {
  RtlStateStream s{};
  s.transfer = file_sli_func;
  s.peek = file_sli_peek;
  s.file = f;
  s.is_write = is_write ? 1 : 0;
  return s;
}

void RtlStateStreamFail(RtlStateStream *s) {
  if (!s)
    return;
  if (s->transfer == memory_sli_func || s->transfer == file_sli_func)
    s->failed = 1;
}

int64_t RtlStateBytesRemaining(RtlStateStream *s) {
  if (!s || s->is_write || s->failed)
    return -1;
  if (s->transfer == memory_sli_func) {
    if (s->position > s->size)
      return -1;
    return (int64_t)(s->size - s->position);
  }
  if (s->transfer == file_sli_func) {
    if (!s->file)
      return -1;
    long cur = ftell(s->file);
    if (cur < 0 || fseek(s->file, 0, SEEK_END) != 0)
      return -1;
    long end = ftell(s->file);
    if (fseek(s->file, cur, SEEK_SET) != 0) {
      s->failed = 1;  // lost its place
      return -1;
    }
    if (end < 0)
      return -1;
    return end >= cur ? (int64_t)(end - cur) : -1;
  }
  return -1;
}

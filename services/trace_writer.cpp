// Diagnostic CSV rows to disk without blocking the emulation thread: a ring and a writer thread.
#include "services/trace_writer.h"

#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/byte_ring.h"
#include "platform/platform.h"

struct SnesTraceWriter {
  pthread_t thread;
  std::atomic<int32_t> stop;
  std::atomic<int32_t> error;
  std::atomic<uint32_t> read_position;
  std::atomic<uint32_t> write_position;
  uint32_t producer_position;
  char base_path[kTraceBasePathMax];
  char *header;
  uint64_t segment_limit;
  int32_t segment_count;
  uint8_t ring[kTraceRingBytes];
};

namespace {

constexpr uint64_t kFlushPeriodMs = 1000;
constexpr size_t kSegmentBuffer = 64 * 1024;

void set_error(SnesTraceWriter *w, int32_t code) {
  int32_t none = kTraceErrorNone;
  w->error.compare_exchange_strong(none, code);
}

uint32_t ring_free(uint32_t read, uint32_t write) { return byte_ring_free(read, write, kTraceRingBytes); }

void ring_put(SnesTraceWriter *w, uint32_t *pos, const uint8_t *bytes, uint32_t n) {
  *pos = byte_ring_put(w->ring, kTraceRingBytes, *pos, bytes, n);
}

void ring_get(const SnesTraceWriter *w, uint32_t *pos, uint8_t *bytes, uint32_t n) {
  *pos = byte_ring_get(w->ring, kTraceRingBytes, *pos, bytes, n);
}

void segment_name(const SnesTraceWriter *w, uint32_t n, char *out, size_t size) {
  snprintf(out, size, "%s-%03u.csv", w->base_path, n);
}

struct Segment {
  FILE *file = nullptr;
  char *buffer = nullptr;
  uint64_t bytes = 0;
};

bool close_segment(Segment *s) {
  bool ok = true;
  if (s->file) ok = fclose(s->file) == 0;
  s->file = nullptr;
  free(s->buffer);
  s->buffer = nullptr;
  return ok;
}

bool open_segment(const SnesTraceWriter *w, uint32_t n, Segment *s) {
  char name[kTraceBasePathMax + 32];
  if (n > (uint32_t)w->segment_count) {
    segment_name(w, n - (uint32_t)w->segment_count, name, sizeof name);
    if (remove(name) != 0 && errno != ENOENT) return false;
  }
  segment_name(w, n, name, sizeof name);
  s->file = fopen(name, "wb");
  if (!s->file) return false;
  s->buffer = (char *)malloc(kSegmentBuffer);
  size_t header_length = strlen(w->header);
  if (!s->buffer || setvbuf(s->file, s->buffer, _IOFBF, kSegmentBuffer) != 0 ||
      fwrite(w->header, 1, header_length, s->file) != header_length) {
    close_segment(s);
    return false;
  }
  s->bytes = header_length;
  return true;
}

void make_parent_dir(const char *base_path) {
  char dir[kTraceBasePathMax];
  snprintf(dir, sizeof dir, "%s", base_path);
  char *slash = strrchr(dir, '/');
  char *backslash = strrchr(dir, '\\');
  char *cut = slash > backslash ? slash : backslash;
  if (!cut) return;
  *cut = 0;
  if (dir[0]) mkdir(dir, 0777);
}

void *drain(void *arg) {
  SnesTraceWriter *w = (SnesTraceWriter *)arg;
  pthread_setname_np(pthread_self(), "snes-trace-writ");  // thread names hold 15 characters
  make_parent_dir(w->base_path);
  Segment seg;
  uint32_t number = 1;
  if (!open_segment(w, number, &seg)) {
    set_error(w, kTraceErrorFile);
    return (void *)1;
  }
  static thread_local uint8_t row[kTraceRowMax];
  uint64_t last_flush = platform_now_ms();
  bool unflushed = false;
  for (;;) {
    uint32_t read = w->read_position.load(std::memory_order_relaxed);
    if (read != w->write_position.load(std::memory_order_acquire)) {
      uint8_t field[4];
      uint32_t pos = read;
      ring_get(w, &pos, field, 4);
      uint32_t length = (uint32_t)field[0] | (uint32_t)field[1] << 8 | (uint32_t)field[2] << 16 |
                        (uint32_t)field[3] << 24;
      if (length < 1 || length > kTraceRowMax) {
        set_error(w, kTraceErrorRow);
        break;
      }
      ring_get(w, &pos, row, length);
      w->read_position.store(pos, std::memory_order_release);
      if (seg.bytes >= w->segment_limit) {
        bool closed = close_segment(&seg);
        if (!closed || !open_segment(w, ++number, &seg)) {
          set_error(w, kTraceErrorFile);
          close_segment(&seg);
          return (void *)1;
        }
      }
      if (fwrite(row, 1, length, seg.file) != length) {
        set_error(w, kTraceErrorFile);
        close_segment(&seg);
        return (void *)1;
      }
      seg.bytes += length;
      unflushed = true;
      uint64_t now = platform_now_ms();
      if (now - last_flush >= kFlushPeriodMs) {
        if (fflush(seg.file) != 0) {
          set_error(w, kTraceErrorFile);
          break;
        }
        unflushed = false;
        last_flush = now;
      }
      continue;
    }
    if (w->stop.load(std::memory_order_acquire) || w->error.load(std::memory_order_acquire)) {
      // Whatever was queued before the stop was published is in the ring now.
      if (w->read_position.load(std::memory_order_relaxed) == w->write_position.load(std::memory_order_acquire))
        break;
      continue;
    }
    platform_sleep_ms(2);
    uint64_t now = platform_now_ms();
    if (unflushed && now - last_flush >= kFlushPeriodMs) {
      if (fflush(seg.file) != 0) {
        set_error(w, kTraceErrorFile);
        break;
      }
      unflushed = false;
      last_flush = now;
    }
  }
  if (!close_segment(&seg)) set_error(w, kTraceErrorFile);
  return (void *)(intptr_t)(w->error.load() != 0);
}

}  // namespace

const char *snes_trace_writer_error_text(int32_t code) {
  switch (code) {
    case kTraceErrorQueueFull: return "disk writer fell behind; bounded queue full";
    case kTraceErrorRow: return "diagnostic row exceeds its bounded buffer";
    case kTraceErrorFile: return "cannot write diagnostic file";
    default: return nullptr;
  }
}

SnesTraceWriter *SnesTraceWriterOpen(const char *base_path, const char *header, uint64_t segment_limit,
                                     int32_t segment_count) {
  if (!base_path || !*base_path || !header || segment_limit == 0 || segment_count <= 0) return nullptr;
  if (strlen(base_path) >= kTraceBasePathMax) return nullptr;
  SnesTraceWriter *w = (SnesTraceWriter *)calloc(1, sizeof(SnesTraceWriter));
  if (!w) return nullptr;
  new (&w->stop) std::atomic<int32_t>(0);
  new (&w->error) std::atomic<int32_t>(0);
  new (&w->read_position) std::atomic<uint32_t>(0);
  new (&w->write_position) std::atomic<uint32_t>(0);
  snprintf(w->base_path, sizeof w->base_path, "%s", base_path);
  w->header = strdup(header);
  w->segment_limit = segment_limit;
  w->segment_count = segment_count;
  if (!w->header || pthread_create(&w->thread, nullptr, drain, w) != 0) {
    free(w->header);
    free(w);
    return nullptr;
  }
  return w;
}

int SnesTraceWriterWrite(SnesTraceWriter *w, const void *row, size_t length) {
  if (!w) return 0;
  if (w->error.load(std::memory_order_acquire) || w->stop.load(std::memory_order_acquire)) return 0;
  if (!row || length == 0 || length > kTraceRowMax) {
    set_error(w, kTraceErrorRow);
    return 0;
  }
  uint32_t read = w->read_position.load(std::memory_order_acquire);
  if (ring_free(read, w->producer_position) < length + 4) {
    set_error(w, kTraceErrorQueueFull);
    return 0;
  }
  uint8_t field[4] = {(uint8_t)length, (uint8_t)(length >> 8), (uint8_t)(length >> 16), (uint8_t)(length >> 24)};
  uint32_t pos = w->producer_position;
  ring_put(w, &pos, field, 4);
  ring_put(w, &pos, (const uint8_t *)row, (uint32_t)length);
  w->producer_position = pos;
  w->write_position.store(pos, std::memory_order_release);
  return 1;
}

const char *SnesTraceWriterError(const SnesTraceWriter *w) {
  if (!w) return nullptr;
  return snes_trace_writer_error_text(w->error.load(std::memory_order_acquire));
}

uint32_t SnesTraceWriterQueuedBytes(const SnesTraceWriter *w) {
  if (!w) return 0;
  return (w->write_position.load(std::memory_order_acquire) - w->read_position.load(std::memory_order_acquire)) &
         (kTraceRingBytes - 1);
}

const char *SnesTraceWriterClose(SnesTraceWriter *w) {
  if (!w) return nullptr;
  w->stop.store(1, std::memory_order_release);
  pthread_join(w->thread, nullptr);
  const char *text = snes_trace_writer_error_text(w->error.load());
  free(w->header);
  free(w);
  return text;
}

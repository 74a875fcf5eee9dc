// Text output that is safe inside a signal handler: formatting into a fixed
// buffer without the C library's locale, allocator or locks, and writing
// with write(2). The same writer can also feed a stdio stream, so that the
// normal paths and the crash path share one formatter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct SafeWriter {
  int fd;        // write(2) target, or -1
  FILE *file;    // stdio target when not null (never on the crash path)
  size_t len;    // bytes held in buf
  bool failed;   // a write failed; later output is dropped
  bool capture;  // no target: buf keeps the first bytes, the rest is cut
  char buf[2048];
};

// A writer to a descriptor, to a stream, or into its own buffer only.
void sw_init_fd(SafeWriter *w, int fd);
void sw_init_file(SafeWriter *w, FILE *file);
void sw_init_capture(SafeWriter *w);
// Hands the buffered bytes to the target; false once any write failed.
bool sw_flush(SafeWriter *w);

void sw_bytes(SafeWriter *w, const char *data, size_t size);
void sw_text(SafeWriter *w, const char *text);  // null writes nothing
void sw_char(SafeWriter *w, char c);
void sw_u64(SafeWriter *w, uint64_t value);
void sw_i64(SafeWriter *w, int64_t value);
// Upper-case hexadecimal, at least min_digits digits (zero-padded).
void sw_hex(SafeWriter *w, uint64_t value, int min_digits);
// Left-justified in a field of width characters ("%-*s", "%-*d").
void sw_text_left(SafeWriter *w, const char *text, int width);
void sw_i64_left(SafeWriter *w, int64_t value, int width);
// A JSON string: the quotes and at most src_max bytes of text, escaped with
// safe_json_escape into out_max bytes.
void sw_json_string(SafeWriter *w, const char *text, size_t src_max, size_t out_max);

// Escapes at most src_max bytes of src (stopping at a terminator) for a JSON
// string body into out (at most out_size-1 bytes plus the terminator; stops 6
// bytes short of the end). Bytes that do not form valid UTF-8 become \u00XX.
// Returns the number of bytes written.
size_t safe_json_escape(const char *src, size_t src_max, char *out, size_t out_size);

// The UTC date and time of a count of seconds since 1970, without the C
// library's time-zone lock: "%Y-%m-%dT%H:%M:%SZ" (iso) or "%Y%m%d_%H%M%S".
// out needs 21 bytes.
void safe_utc_text(int64_t seconds, bool iso, char *out);

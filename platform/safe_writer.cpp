// Signal-safe text output: formatting into a fixed buffer and writing with write(2) or stdio.
#include "platform/safe_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

// Collects text in the fixed buffer inside SafeWriter and hands it on in larger pieces. One of the
// three init functions has to run first, since it picks the target: a descriptor, a stream, or the
// buffer itself. The number, text and JSON functions build their characters in small stack arrays
// and end in sw_bytes, which calls sw_flush when the buffer is full. Whatever is still buffered
// after the last output call reaches the target only if the caller flushes once more. The JSON
// escaper and the UTC formatter also work without a writer.
void sw_init_fd(SafeWriter *w, int fd) {
  w->fd = fd;
  w->file = nullptr;
  w->len = 0;
  w->failed = fd < 0;
  w->capture = false;
  w->buf[0] = 0;
}

// The shared setup sees fd -1 and marks the writer as failed, so failed has to be set again
// afterwards; a null stream leaves it true and output is dropped.
void sw_init_file(SafeWriter *w, FILE *file) {
  sw_init_fd(w, -1);
  w->file = file;
  w->failed = file == nullptr;
}

void sw_init_capture(SafeWriter *w) {
  sw_init_fd(w, -1);
  w->failed = false;
  w->capture = true;
}

// In capture mode this only terminates the text and keeps len, so it can be repeated; otherwise it
// empties the buffer. Once failed is set, no later flush writes until the writer is initialised
// again.
bool sw_flush(SafeWriter *w) {
  if (w->capture) {
    w->buf[w->len < sizeof w->buf ? w->len : sizeof w->buf - 1] = 0;
    return true;
  }
  if (!w->failed && w->len) {
    if (w->file) {
      w->failed = fwrite(w->buf, 1, w->len, w->file) != w->len;
    } else {
      const char *p = w->buf;
      size_t left = w->len;
      while (left) {
        const ssize_t n = write(w->fd, p, left);
        // A signal can interrupt write before any byte is taken; the same range is then tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 counts as a failure too, because retrying without progress could loop
        // forever.
        if (n <= 0) {
          w->failed = true;
          break;
        }
        // write may take only part of the range, so the loop goes on with the remainder.
        p += n;
        left -= (size_t)n;
      }
    }
  }
  // Emptied even after a failure: the loop in sw_bytes relies on finding room again after a flush.
  w->len = 0;
  return !w->failed;
}

// Splits data of any size over as many buffer fills as it needs. With 2040 bytes held and 20 to
// add, 8 are copied, the buffer is flushed and the other 12 follow. A buffer filled exactly to the
// end waits for the next byte or flush.
void sw_bytes(SafeWriter *w, const char *data, size_t size) {
  if (!data) return;
  while (size) {
    // A capture keeps one byte for its terminator.
    const size_t room = sizeof w->buf - w->len - (w->capture ? 1 : 0);
    if (room == 0) {
      if (w->capture) return;
      sw_flush(w);
      continue;
    }
    const size_t take = size < room ? size : room;
    memcpy(w->buf + w->len, data, take);
    w->len += take;
    data += take;
    size -= take;
  }
  if (w->capture) w->buf[w->len] = 0;
}

void sw_text(SafeWriter *w, const char *text) {
  if (text) sw_bytes(w, text, strlen(text));
}

void sw_char(SafeWriter *w, char c) { sw_bytes(w, &c, 1); }

namespace {

// Digits come out lowest first and are then reversed. The do loop makes 0 give one digit, and the
// largest 64-bit value has exactly 20.
size_t decimal(uint64_t v, char *out) {  // out: 20 bytes, not terminated
  char tmp[20];
  size_t n = 0;
  do {
    tmp[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v);
  for (size_t i = 0; i < n; i++) out[i] = tmp[n - 1 - i];
  return n;
}

size_t signed_decimal(int64_t v, char *out) {  // out: 21 bytes
  if (v < 0) {
    out[0] = '-';
    // Negating as unsigned is defined even for the smallest int64_t, whose magnitude does not fit
    // the signed type.
    return 1 + decimal(0 - (uint64_t)v, out + 1);
  }
  return decimal((uint64_t)v, out);
}

// Text already as wide as the field gets no spaces and is never cut.
void pad(SafeWriter *w, size_t used, int width) {
  for (int i = (int)used; i < width; i++) sw_char(w, ' ');
}

}  // namespace

void sw_u64(SafeWriter *w, uint64_t value) {
  char d[20];
  sw_bytes(w, d, decimal(value, d));
}

void sw_i64(SafeWriter *w, int64_t value) {
  char d[21];
  sw_bytes(w, d, signed_decimal(value, d));
}

// The value 0x1A with min_digits 4 gives "001A". Padding ends at 16 digits, and a value with more
// digits than min_digits is written in full.
void sw_hex(SafeWriter *w, uint64_t value, int min_digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  char tmp[16];
  int n = 0;
  do {
    tmp[n++] = kDigits[value & 15];
    value >>= 4;
  } while (value);
  for (int i = n; i < min_digits && i < 16; i++) sw_char(w, '0');
  for (int i = n - 1; i >= 0; i--) sw_char(w, tmp[i]);
}

void sw_text_left(SafeWriter *w, const char *text, int width) {
  const char *t = text ? text : "";
  sw_text(w, t);
  pad(w, strlen(t), width);
}

void sw_i64_left(SafeWriter *w, int64_t value, int width) {
  char d[21];
  const size_t n = signed_decimal(value, d);
  sw_bytes(w, d, n);
  pad(w, n, width);
}

// The escaped body is built on the stack first, so out_max is capped at the size of that array;
// longer text is cut there.
void sw_json_string(SafeWriter *w, const char *text, size_t src_max, size_t out_max) {
  char out[1024];
  if (out_max > sizeof out) out_max = sizeof out;
  const size_t n = safe_json_escape(text, src_max, out, out_max);
  sw_char(w, '"');
  sw_bytes(w, out, n);
  sw_char(w, '"');
}

namespace {

// Length of a valid UTF-8 sequence at p (at most avail bytes), or 0.
size_t utf8_sequence_length(const unsigned char *p, size_t avail) {
  const unsigned char c = p[0];
  size_t len;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // Checked before the continuation bytes are read, so a sequence cut off at the end of the text
  // is never read past avail.
  if (avail < len) return 0;
  for (size_t i = 1; i < len; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    cp = cp << 6 | (p[i] & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

}  // namespace

size_t safe_json_escape(const char *src, size_t src_max, char *out, size_t out_size) {
  if (!out || out_size == 0) return 0;
  static const char kHex[] = "0123456789abcdef";
  size_t o = 0;
  const unsigned char *p = (const unsigned char *)(src ? src : "");
  const size_t n = src ? strnlen(src, src_max) : 0;
  size_t i = 0;
  while (i < n) {
    char piece[8];
    size_t plen = 2;
    size_t used = 1;
    const unsigned char c = p[i];
    piece[0] = '\\';
    if (c == '"' || c == '\\') {
      piece[1] = (char)c;
    } else if (c == '\n') {
      piece[1] = 'n';
    } else if (c == '\r') {
      piece[1] = 'r';
    } else if (c == '\t') {
      piece[1] = 't';
    } else if (c >= 32 && c < 128) {
      piece[0] = (char)c;
      plen = 1;
    } else {
      const size_t seq = c >= 128 ? utf8_sequence_length(p + i, n - i) : 0;
      if (seq) {
        memcpy(piece, p + i, seq);
        plen = seq;
        used = seq;
      } else {
        // A control byte, or one that is no UTF-8: kept as the Latin-1
        // character of that value so the text stays valid JSON.
        memcpy(piece, "\\u00", 4);
        piece[4] = kHex[c >> 4];
        piece[5] = kHex[c & 15];
        plen = 6;
      }
    }
    // A piece goes in whole or not at all, so a cut never splits an escape or a UTF-8 character.
    // The terminator always fits in the space held back.
    if (o + plen + 6 > out_size) break;
    memcpy(out + o, piece, plen);
    o += plen;
    i += used;
  }
  out[o] = 0;
  return o;
}

void safe_utc_text(int64_t seconds, bool iso, char *out) {
  // Days to a civil date (proleptic Gregorian), eras of 400 years.
  int64_t days = seconds / 86400;
  int64_t rem = seconds % 86400;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 becomes day -1 with
  // 86399 seconds, which is 1969-12-31 23:59:59.
  if (rem < 0) {
    rem += 86400;
    days--;
  }
  // Counts days from 0000-03-01. With years starting in March the leap day comes last, so month
  // lengths follow one formula. Day 0 of 1970 gives z 719468, era 4, doe 135080, yoe 369, doy 306,
  // mp 10, and so January 1, 1970.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  // The year field has exactly four digits; a year outside that range is shown as 0000, while
  // month, day and time stay as computed.
  if (y < 0 || y > 9999) y = 0;
  const int fields[6] = {(int)y, (int)m, (int)d, (int)(rem / 3600), (int)(rem / 60 % 60), (int)(rem % 60)};
  const char *const seps_iso[6] = {"", "-", "-", "T", ":", ":"};
  const char *const seps_compact[6] = {"", "", "", "_", "", ""};
  size_t o = 0;
  for (int i = 0; i < 6; i++) {
    const char *sep = iso ? seps_iso[i] : seps_compact[i];
    while (*sep) out[o++] = *sep++;
    const int width = i == 0 ? 4 : 2;
    int v = fields[i];
    for (int k = width - 1; k >= 0; k--) {
      out[o + k] = (char)('0' + v % 10);
      v /= 10;
    }
    o += width;
  }
  if (iso) out[o++] = 'Z';
  out[o] = 0;
}

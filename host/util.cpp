/*
 * Cuts and compares text in place, reads whole files, keeps a growable byte array, finds elements
 * in packed blocks and applies BPS patches. The token functions pass a cursor from call to call
 * and write terminators into the caller's buffer, while the block lookups return pointers into the
 * block they were given and copy nothing. Both lookups and the patcher check counts and offsets
 * against the block size before reading through them, and answer with null or an empty block when
 * something does not fit. Running out of memory ends the program through Die in some functions and
 * returns null in others, so look at each one.
 */
#include "host/util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/desktop_api.h"  // Die
#include "platform/byte_order.h"
#include "platform/crc32.h"
#include "platform/platform.h"

static inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

static inline int FoldCase(int c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

char *NextDelim(char **cursor, int delim) {
  char *s = *cursor;
  if (!s) return nullptr;
  while (IsBlank(*s)) s++;
  char *hit = strchr(s, delim);
  // strchr also matches the terminator when delim is 0; such a call takes the whole rest and ends
  // the cursor.
  if (hit && delim != 0) {
    *hit = 0;
    *cursor = hit + 1;
  } else {
    *cursor = nullptr;
  }
  return s;
}

bool StringEqualsNoCase(const char *a, const char *b) {
  for (;;) {
    int ca = FoldCase((unsigned char)*a++), cb = FoldCase((unsigned char)*b++);
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

const char *StringStartsWithNoCase(const char *text, const char *prefix) {
  for (;; text++, prefix++) {
    if (*prefix == 0) return text;
    if (FoldCase((unsigned char)*text) != FoldCase((unsigned char)*prefix)) return nullptr;
  }
}

uint8_t *ReadWholeFile(const char *path, size_t *length, size_t max_size) {
  std::vector<uint8_t> bytes;
  if (!path || !platform_read_file(path, &bytes, max_size)) return nullptr;
  uint8_t *buf = (uint8_t *)malloc(bytes.size() + 1);
  if (!buf) Die("malloc failed");
  if (!bytes.empty()) memcpy(buf, bytes.data(), bytes.size());
  buf[bytes.size()] = 0;
  if (length) *length = bytes.size();
  return buf;
}

char *NextLineStripComments(char **cursor) {
  char *p = *cursor;
  if (!p) return nullptr;
  char *lf = strchr(p, '\n');
  if (lf) {
    *lf = 0;
    *cursor = lf + 1;
  } else {
    *cursor = nullptr;
  }
  char *hash = strchr(p, '#');
  if (hash) *hash = 0;
  size_t n = strlen(p);
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t' || p[n - 1] == '\r')) p[--n] = 0;
  while (IsBlank(*p)) p++;
  return p;
}

char *NextPossiblyQuotedString(char **cursor) {
  char *s = *cursor;
  while (IsBlank(*s)) s++;
  char *token;
  if (*s == '"') {
    token = ++s;
    while (*s && *s != '"') s++;
  } else {
    token = s;
    while (*s && !IsBlank(*s)) s++;
  }
  if (*s) *s++ = 0;
  while (IsBlank(*s)) s++;
  *cursor = s;
  return token;
}

char *ReplaceFilenameWithNewPath(const char *path, const char *name) {
  size_t keep = 0;
  for (size_t i = 0; path[i]; i++)
    if (path[i] == '/' || path[i] == '\\') keep = i + 1;
  size_t name_len = strlen(name);
  char *out = (char *)malloc(keep + name_len + 1);
  if (!out) return nullptr;
  memcpy(out, path, keep);
  memcpy(out + keep, name, name_len + 1);
  return out;
}

char *SplitKeyValue(char *line) {
  char *eq = strchr(line, '=');
  if (!eq) return nullptr;
  char *value = eq + 1;
  char *end = eq;
  while (end > line && IsBlank(end[-1])) end--;
  *end = 0;
  while (IsBlank(*value)) value++;
  return value;
}

const char *SkipPrefix(const char *text, const char *prefix) {
  size_t n = strlen(prefix);
  return strncmp(text, prefix, n) == 0 ? text + n : nullptr;
}

void StrSet(char **slot, const char *text) {
  // On failure *slot is still intact, because nothing has been freed yet.
  char *copy = strdup(text);
  if (!copy) return;
  free(*slot);
  *slot = copy;
}

int HexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool DecodeHexBytes(const char *text, size_t count, uint8_t *out) {
  for (size_t i = 0; i < count; i++) {
    const int hi = HexDigitValue((unsigned char)text[2 * i]);
    if (hi < 0) return false;
    const int lo = HexDigitValue((unsigned char)text[2 * i + 1]);
    if (lo < 0) return false;
    out[i] = (uint8_t)(hi << 4 | lo);
  }
  return true;
}

// Grows by half plus 8, or straight to the needed size if that is larger: capacity 100 with 101
// needed becomes 158. The spare room keeps a run of small appends from reallocating each time.
static void ByteArray_Grow(ByteArray *array, size_t needed) {
  size_t grown = array->capacity + array->capacity / 2 + 8;
  size_t cap = needed > grown ? needed : grown;
  uint8_t *data = (uint8_t *)realloc(array->data, cap);
  if (!data) Die("memory allocation failed");
  array->data = data;
  array->capacity = cap;
}

// Shrinking keeps the allocation. Bytes added by growing are not initialised, so the caller has to
// fill them.
void ByteArray_Resize(ByteArray *array, size_t new_size) {
  if (new_size > array->capacity) ByteArray_Grow(array, new_size);
  array->size = new_size;
}

void ByteArray_AppendData(ByteArray *array, const void *data, size_t length) {
  if (length == 0) return;
  // Tested before the addition, since a wrapped sum would look small and skip the growth.
  if (length > SIZE_MAX - array->size) Die("memory allocation failed");
  size_t needed = array->size + length;
  if (needed > array->capacity) ByteArray_Grow(array, needed);
  memcpy(array->data + array->size, data, length);
  array->size = needed;
}

void ByteArray_Destroy(ByteArray *array) {
  free(array->data);
  array->data = nullptr;
}

// Reads three bytes, lowest first.
static inline uint32_t Load24(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

// Returns element `index` of a block laid out as offset table, data and a 16-bit trailer. With n
// offsets there are n + 1 elements: element 0 starts right after the table and the last one runs
// to the end of the data. For trailer 0x8002 and offsets 3 and 5, the table takes 4 bytes and the
// elements begin at 4, 7 and 9. A failed lookup has a null pointer; an element of length zero does
// not.
MemBlk FindIndexInMemblk(MemBlk block, size_t index) {
  const MemBlk empty = {nullptr, 0};
  if (block.size <= 1) return empty;
  const uint8_t *base = block.ptr;
  size_t end = block.size - 2;  // the data area ends at the trailer
  uint32_t trailer = le_get16(base + end);
  size_t c = trailer & 0xfff;
  size_t n = c;
  size_t elem = index;
  // With this bit the index goes through a table first. The low 12 bits then give the highest
  // index allowed, the word before the trailer gives the real offset count, and the table entries
  // are single bytes while that count is below 256.
  if (trailer & 0x4000) {
    if (index > c || end < 2) return empty;
    n = le_get16(base + end - 2);
    size_t entry = n < 256 ? 1 : 2;
    size_t table = (c + 1) * entry;
    if (table > end - 2) return empty;
    size_t table_at = end - 2 - table;
    elem = entry == 1 ? base[table_at + index] : le_get16(base + table_at + index * 2);
    end = table_at;
  }
  size_t w = (trailer & 0x8000) ? 2 : 4;
  // Proves the whole offset table lies inside the data before the lambda below reads from it.
  if (elem > n || w * n > end) return empty;
  auto offset = [&](size_t i) -> size_t {
    return w == 2 ? le_get16(base + i * 2) : le_get32(base + i * 4);
  };
  size_t start = w * n + (elem == 0 ? 0 : offset(elem - 1));
  size_t stop = elem == n ? end : w * n + offset(elem);
  if (stop > end || stop < start) return empty;
  MemBlk r = {base + start, stop - start};
  return r;
}

// Translates an address through sorted 3-byte keys and their 3-byte values. Without an exact match
// the nearest lower key serves, and the distance from it is kept: key 0x8000 with value 0x100 maps
// 0x8010 to offset 0x110. Addresses below the first key give null. The search relies on ascending
// keys.
const uint8_t *FindAddrInMemblk(MemBlk map, uint32_t address) {
  if (map.size <= 1) return nullptr;
  size_t c = le_get16(map.ptr);
  if (map.size < 2 + 6 * c) return nullptr;
  const uint8_t *keys = map.ptr + 2;
  const uint8_t *values = keys + 3 * c;
  // First key not below the address.
  size_t lo = 0, hi = c;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (Load24(keys + 3 * mid) < address) lo = mid + 1;
    else hi = mid;
  }
  if (lo == c || Load24(keys + 3 * lo) != address) {
    if (lo == 0) return nullptr;
    lo--;
  }
  uint64_t k = Load24(keys + 3 * lo);
  uint64_t v = Load24(values + 3 * lo);
  // Signed, so that a result below zero can be seen and refused.
  int64_t offset = (int64_t)address + (int64_t)v - (int64_t)k;
  if (offset < 0 || (uint64_t)offset >= map.size) return nullptr;
  return map.ptr + offset;
}

// BPS variable-length number; false when it runs past `end` or overflows.
static bool BpsNumber(const uint8_t *patch, size_t end, size_t *pos, uint64_t *out) {
  // Each byte carries 7 bits and a set top bit ends the number. Adding `shift` after every
  // continued byte gives each value one encoding: 0x00 0x80 is 128, not a second form of 0. The
  // shift limit refuses a tenth byte.
  uint64_t data = 0, shift = 1;
  for (;;) {
    if (*pos >= end || shift > (1ull << 56)) return false;
    uint8_t x = patch[(*pos)++];
    data += (uint64_t)(x & 0x7f) * shift;
    if (x & 0x80) break;
    shift <<= 7;
    data += shift;
  }
  *out = data;
  return true;
}

// Rebuilds the target from source and patch; the caller frees the result. Null means a bad patch,
// a wrong source or no memory, and *target_length may have been set by then.
uint8_t *ApplyBps(const uint8_t *source, size_t source_length,
                  const uint8_t *patch, size_t patch_length,
                  size_t *target_length) {
  if (patch_length < 4 + 12 || memcmp(patch, "BPS1", 4) != 0) return nullptr;
  // The last 12 bytes are the checksums of source, target and patch, in that order. The command
  // stream has to stop before them.
  size_t checks = patch_length - 12;
  if (crc32_compute(source, source_length) != le_get32(patch + checks)) return nullptr;
  if (crc32_compute(patch, patch_length - 4) != le_get32(patch + patch_length - 4)) return nullptr;

  size_t pos = 4;
  uint64_t src_size, dst_size, meta_size;
  if (!BpsNumber(patch, checks, &pos, &src_size) || !BpsNumber(patch, checks, &pos, &dst_size) ||
      !BpsNumber(patch, checks, &pos, &meta_size))
    return nullptr;
  if (meta_size > checks - pos) return nullptr;
  pos += meta_size;
  if (src_size != source_length || src_size > 0xffffffffu || dst_size > 0xffffffffu) return nullptr;

  // One byte for an empty target, so that null can only mean failure.
  uint8_t *target = (uint8_t *)malloc(dst_size ? dst_size : 1);
  if (!target) return nullptr;
  *target_length = dst_size;

  uint64_t out = 0, src_rel = 0, dst_rel = 0;
  while (pos < checks) {
    uint64_t number;
    if (!BpsNumber(patch, checks, &pos, &number)) goto fail;
    {
      // The low two bits choose the command and the rest is the length minus one: 14 is a
      // SourceCopy of 4 bytes. Checking the length against the space left first also keeps the
      // sums below from wrapping.
      uint64_t length = (number >> 2) + 1;
      if (length > dst_size - out) goto fail;
      switch (number & 3) {
        case 0:  // SourceRead
          if (out + length > source_length) goto fail;
          memcpy(target + out, source + out, length);
          break;
        case 1:  // TargetRead
          if (length > checks - pos) goto fail;
          memcpy(target + out, patch + pos, length);
          pos += length;
          break;
        case 2:    // SourceCopy
        case 3: {  // TargetCopy
          uint64_t off;
          if (!BpsNumber(patch, checks, &pos, &off)) goto fail;
          // Bit 0 is the sign, the rest the distance: 5 moves back by 2. Source and target copies
          // each keep their own running position, which then advances by the copied length.
          uint64_t mag = off >> 1;
          uint64_t *rel = (number & 3) == 2 ? &src_rel : &dst_rel;
          if (off & 1) {
            if (mag > *rel) goto fail;
            *rel -= mag;
          } else {
            *rel += mag;
          }
          if ((number & 3) == 2) {
            if (*rel > source_length || length > source_length - *rel) goto fail;
            memcpy(target + out, source + *rel, length);
          } else {
            // May read bytes written in this same copy, so byte by byte.
            if (*rel >= out) goto fail;
            // A start one byte behind `out` repeats that byte `length` times.
            for (uint64_t i = 0; i < length; i++) target[out + i] = target[*rel + i];
          }
          *rel += length;
          break;
        }
      }
      out += length;
    }
  }
  if (out != dst_size) goto fail;
  if (crc32_compute(target, dst_size) != le_get32(patch + patch_length - 8)) goto fail;
  return target;
fail:
  free(target);
  return nullptr;
}

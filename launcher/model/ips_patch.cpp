// The launcher's IPS, IPS32 and BPS patcher. One pass over the patch; the
// IPS result grows by doubling up to the output cap, BPS allocates its
// declared target once after checking it against the cap.
#include "launcher/model/ips_patch.h"

#include <cstdlib>
#include <cstring>

#include "launcher/model/launcher_checksums.h"

namespace {

// Takes the most significant byte first, so 01 20 with n = 2 gives 0x120. The callers pass 2, 3 or
// 4 bytes, which fit the 32-bit result.
uint32_t be(const uint8_t *p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; i++) v = v << 8 | p[i];
  return v;
}

uint32_t le32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// BPS's variable-length number at *pos, never reading at or past `end`:
// false for more than 10 bytes, a value beyond 64 bits or a number that
// runs into the footer.
bool bps_number(const uint8_t *p, size_t end, size_t *pos, uint64_t *out) {
  // Seven payload bits per byte, least significant group first, with the high bit marking the last
  // byte. The bytes 00 81 give 256: the first adds 0, going on adds 128, and the second adds 1 *
  // 128.
  uint64_t value = 0, shift = 1;
  for (int n = 0; n < 10; n++) {
    if (*pos >= end) return false;
    const uint8_t x = p[(*pos)++];
    uint64_t part;
    if (__builtin_mul_overflow((uint64_t)(x & 0x7F), shift, &part) || __builtin_add_overflow(value, part, &value))
      return false;
    if (x & 0x80) {
      *out = value;
      return true;
    }
    // Adding the new shift makes two-byte numbers start at 128 (00 80), right after the largest
    // one-byte number, 127 (FF).
    if (__builtin_mul_overflow(shift, (uint64_t)128, &shift) || __builtin_add_overflow(value, shift, &value))
      return false;
  }
  return false;
}

// Moves a copy cursor by a signed relative offset (bit 0 the sign).
bool bps_move(uint64_t *cursor, uint64_t encoded) {
  // An encoded 4 moves 2 forward and an encoded 5 moves 2 back.
  const uint64_t mag = encoded >> 1;
  if (encoded & 1) {
    // The cursor is unsigned, so a step back past 0 is refused before it can wrap. The upper bound
    // is left to the copy loop in bps_apply, which tests the cursor before each byte.
    if (mag > *cursor) return false;
    *cursor -= mag;
  } else if (__builtin_add_overflow(*cursor, mag, cursor)) {
    return false;
  }
  return true;
}

}  // namespace

int ips_detect_format(const uint8_t *patch, size_t size) {
  if (!patch || size < 4) return 0;
  if (size >= 5 && !memcmp(patch, "PATCH", 5)) return 1;
  if (size >= 5 && !memcmp(patch, "IPS32", 5)) return 2;
  if (!memcmp(patch, "BPS1", 4)) return 3;
  return 0;
}

int ips_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size,
              uint8_t **out_data, size_t *out_size) {
  if (!out_data || !out_size || (source_size && !source) || !patch || patch_size <= 4) return 0;
  const int format = ips_detect_format(patch, patch_size);
  if (format != 1 && format != 2) return 0;
  const bool wide = format == 2;
  // Five header bytes plus the end marker: 8 bytes for IPS, 9 for IPS32.
  if (patch_size < (wide ? 9u : 8u)) return 0;
  if (source_size > kLauncherPatchMaxOutput) return 0;
  const size_t offset_bytes = wide ? 4 : 3;
  const char *marker = wide ? "EEOF" : "EOF";
  // An empty source still gets a non-zero capacity, because the doubling further down could never
  // grow from 0.
  uint64_t capacity = source_size ? source_size : 4096;
  uint64_t length = source_size;
  uint8_t *buf = (uint8_t *)malloc((size_t)capacity);
  if (!buf) return 0;
  if (source_size) memcpy(buf, source, source_size);
  size_t at = 5;
  // `at` moves only after the remaining bytes were checked, so patch_size - at cannot wrap below
  // zero.
  for (;;) {
    // A patch that ends without its marker applies what it wrote.
    if (patch_size - at < offset_bytes) break;
    if (!memcmp(patch + at, marker, offset_bytes)) break;
    const uint64_t offset = be(patch + at, (int)offset_bytes);
    at += offset_bytes;
    if (patch_size - at < 2) goto fail;
    const uint64_t size = be(patch + at, 2);
    at += 2;
    uint64_t count = size;
    uint8_t fill = 0;
    // Size 0 announces a run: a two-byte count and one fill byte follow instead of data. 00 00 01
    // 00 FF writes 256 bytes of FF.
    if (size == 0) {
      if (patch_size - at < 3) goto fail;
      count = be(patch + at, 2);
      fill = patch[at + 2];
      at += 3;
    } else if (patch_size - at < size) {
      goto fail;
    }
    // The 64-bit sum keeps a 32-bit offset plus a count from wrapping to a small value that would
    // pass the cap check.
    const uint64_t end = offset + count;
    // Capped before anything grows: an offset near 4 GiB never allocates.
    if (end > kLauncherPatchMaxOutput) goto fail;
    if (end > capacity) {
      uint64_t grown = capacity;
      while (grown < end) grown *= 2;
      // Doubling may overshoot the cap: 5 MiB grows to 10, then 20, and is cut to 16. The record
      // still fits, since its end was checked against the same cap.
      if (grown > kLauncherPatchMaxOutput) grown = kLauncherPatchMaxOutput;
      uint8_t *bigger = (uint8_t *)realloc(buf, (size_t)grown);
      if (!bigger) goto fail;
      buf = bigger;
      capacity = grown;
    }
    // A record starting past the current end leaves a gap, which must read as zeros because malloc
    // and realloc do not clear memory.
    if (end > length) {
      memset(buf + length, 0, (size_t)(end - length));
      length = end;
    }
    if (size) {
      memcpy(buf + offset, patch + at, (size_t)size);
      at += (size_t)size;
    } else {
      memset(buf + offset, fill, (size_t)count);
    }
  }
  *out_data = buf;
  *out_size = (size_t)length;
  return 1;
fail:
  free(buf);
  return 0;
}

int bps_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size,
              uint8_t **out_data, size_t *out_size) {
  // The smallest patch is 19 bytes: 4 of header, three one-byte numbers and the 12-byte footer.
  if (!out_data || !out_size || (source_size && !source) || !patch || patch_size < 19 ||
      memcmp(patch, "BPS1", 4) != 0)
    return 0;
  // The footer holds three little-endian CRC-32 values: the source's, the target's, and that of
  // the patch up to its last 4 bytes.
  const size_t footer = patch_size - 12;
  // Both checksums before anything is read or allocated.
  if (le32(patch + patch_size - 4) != recompui_crc32_compute(patch, patch_size - 4)) return 0;
  if (le32(patch + footer) != recompui_crc32_compute(source, source_size)) return 0;
  size_t pos = 4;
  uint64_t declared_source, target_size, meta;
  if (!bps_number(patch, footer, &pos, &declared_source) || !bps_number(patch, footer, &pos, &target_size) ||
      !bps_number(patch, footer, &pos, &meta))
    return 0;
  // bps_number stops at the footer, so footer - pos cannot wrap. The metadata is skipped unread.
  if (declared_source != source_size || meta > footer - pos) return 0;
  pos += (size_t)meta;
  if (target_size > kLauncherPatchMaxOutput) return 0;
  // One byte is requested for an empty target, so a null result can only mean that the allocation
  // failed.
  uint8_t *target = (uint8_t *)malloc(target_size ? (size_t)target_size : 1);
  if (!target) return 0;
  uint64_t written = 0, source_cursor = 0, target_cursor = 0;
  while (written < target_size) {
    uint64_t n;
    if (!bps_number(patch, footer, &pos, &n)) goto fail;
    // The low two bits choose the action and the rest is the length minus one: n = 9 is action 1
    // with 3 bytes.
    const uint64_t action = n & 3, len = (n >> 2) + 1;
    // Checked once for all four actions, so no write below can leave the target.
    if (len > target_size - written) goto fail;
    switch (action) {
      case 0:  // source read
        // This action has no cursor: it copies from the source at the offset the target has
        // reached.
        if (written > source_size || len > source_size - written) goto fail;
        memcpy(target + written, source + written, (size_t)len);
        written += len;
        break;
      case 1:  // target read
        if (len > footer - pos) goto fail;
        memcpy(target + written, patch + pos, (size_t)len);
        pos += (size_t)len;
        written += len;
        break;
      case 2:  // source copy
      case 3: {  // target copy
        uint64_t rel;
        // Each cursor keeps its place between actions, so an offset counts from where the last
        // copy of the same kind ended.
        uint64_t *cursor = action == 2 ? &source_cursor : &target_cursor;
        if (!bps_number(patch, footer, &pos, &rel) || !bps_move(cursor, rel)) goto fail;
        // Copied byte by byte because a target copy may overlap its own output: a cursor one byte
        // behind `written` repeats that byte len times, which memcpy could not do.
        for (uint64_t i = 0; i < len; i++) {
          // A target copy may read what this run just wrote, never ahead.
          if (*cursor >= (action == 2 ? (uint64_t)source_size : written)) goto fail;
          target[written++] = action == 2 ? source[(*cursor)++] : target[(*cursor)++];
        }
        break;
      }
    }
  }
  // The actions must end exactly at the footer and the target must match its checksum, otherwise
  // the finished buffer is freed and the call fails.
  if (pos != footer || le32(patch + patch_size - 8) != recompui_crc32_compute(target, target_size)) goto fail;
  *out_data = target;
  *out_size = (size_t)target_size;
  return 1;
fail:
  free(target);
  return 0;
}

int rom_patch_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size,
                    uint8_t **out_data, size_t *out_size) {
  // Everything without the BPS header goes to ips_apply, which refuses unknown formats itself.
  if (patch && patch_size >= 4 && !memcmp(patch, "BPS1", 4))
    return bps_apply(source, source_size, patch, patch_size, out_data, out_size);
  return ips_apply(source, source_size, patch, patch_size, out_data, out_size);
}

// ROM patches (IPS and BPS) applied to an image in memory, every field checked.
#include "services/rom_patch.h"

#include <cstdlib>
#include <cstring>

#include "platform/crc32.h"

namespace {

constexpr uint64_t kInitialCapacity = 32 * 1024;

// 32 KiB doubled until it holds `need` (at least 1 byte), never above limit.
uint64_t grown_capacity(uint64_t from, uint64_t need, uint64_t limit) {
  if (need < 1) need = 1;
  uint64_t cap = from;
  while (cap < need && cap < limit) cap *= 2;
  return cap < limit ? cap : limit;
}

uint32_t read_le32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

int fail(int code, uint8_t *buffer) {
  free(buffer);
  return code;
}

int apply_ips(const uint8_t *source, uint64_t source_length, const uint8_t *patch, uint64_t length,
              uint64_t limit, uint8_t **result, size_t *result_length) {
  if (limit < source_length) return kRomPatchTooLarge;
  uint64_t capacity = grown_capacity(kInitialCapacity, source_length, limit);
  uint8_t *out = (uint8_t *)calloc(1, (size_t)capacity);
  if (!out) return kRomPatchNoMemory;
  if (source_length) memcpy(out, source, (size_t)source_length);
  uint64_t current = source_length;

  uint64_t pos = 5;
  while (length - pos > 2) {
    if (memcmp(patch + pos, "EOF", 3) == 0) {
      uint64_t after = length - pos - 3;
      if (after == 3) {
        const uint8_t *t = patch + pos + 3;
        uint64_t cut = (uint64_t)t[0] << 16 | (uint64_t)t[1] << 8 | t[2];
        if (cut < current) current = cut;
        after = 0;
      }
      if (after != 0) return fail(kRomPatchInvalid, out);
      *result = out;
      *result_length = (size_t)current;
      return kRomPatchOk;
    }
    if (length - pos < 5) return fail(kRomPatchInvalid, out);
    const uint8_t *h = patch + pos;
    uint64_t offset = (uint64_t)h[0] << 16 | (uint64_t)h[1] << 8 | h[2];
    uint64_t size = (uint64_t)h[3] << 8 | h[4];
    pos += 5;
    const uint8_t *data = nullptr;
    uint64_t run = 0;
    uint8_t fill = 0;
    if (size != 0) {
      if (size > length - pos) return fail(kRomPatchInvalid, out);
      data = patch + pos;
      pos += size;
    } else {
      if (length - pos < 3) return fail(kRomPatchInvalid, out);
      run = (uint64_t)patch[pos] << 8 | patch[pos + 1];
      fill = patch[pos + 2];
      pos += 3;
      if (run == 0) return fail(kRomPatchInvalid, out);
      size = run;
    }
    uint64_t end = offset + size;
    if (end > limit) return fail(kRomPatchTooLarge, out);
    if (end > capacity) {
      uint64_t grown = grown_capacity(capacity, end, limit);
      uint8_t *bigger = (uint8_t *)realloc(out, (size_t)grown);
      if (!bigger) return fail(kRomPatchNoMemory, out);
      out = bigger;
      memset(out + capacity, 0, (size_t)(grown - capacity));
      capacity = grown;
    }
    // Bytes past the old end and before the record stay zero: the buffer
    // beyond the current length is always zero, and truncation comes last.
    if (data)
      memcpy(out + offset, data, (size_t)size);
    else
      memset(out + offset, fill, (size_t)run);
    if (end > current) current = end;
  }
  return fail(kRomPatchInvalid, out);
}

// BPS's variable-length number: 7 bits per byte, least significant first,
// top bit on the last byte, each further byte adding one unit of its place.
bool read_number(const uint8_t *patch, uint64_t *pos, uint64_t bound, uint64_t *value) {
  uint64_t data = 0, shift = 1;
  for (int i = 0; i < 9; ++i) {
    if (*pos >= bound) return false;
    uint8_t x = patch[(*pos)++];
    data += (uint64_t)(x & 0x7F) * shift;
    if (x & 0x80) {
      *value = data;
      return true;
    }
    if (i == 8) return false;
    shift <<= 7;
    data += shift;
  }
  return false;
}

// Moves a relative position by a signed offset (low bit the sign); false when
// it would go below 0 or beyond `ceiling`.
bool move_relative(uint64_t *position, uint64_t coded, uint64_t ceiling) {
  uint64_t magnitude = coded >> 1;
  if (coded & 1) {
    if (magnitude > *position) return false;
    *position -= magnitude;
  } else {
    if (magnitude > ceiling - *position) return false;
    *position += magnitude;
  }
  return true;
}

int apply_bps(const uint8_t *source, uint64_t source_length, const uint8_t *patch, uint64_t length,
              uint64_t limit, uint8_t **result, size_t *result_length) {
  if (length <= 16) return kRomPatchInvalid;
  if (read_le32(patch + length - 4) != crc32_compute(patch, (size_t)(length - 4))) return kRomPatchInvalid;
  const uint64_t footer = length - 12;
  uint64_t pos = 4, source_size, target_size, meta_size;
  if (!read_number(patch, &pos, footer, &source_size) || !read_number(patch, &pos, footer, &target_size) ||
      !read_number(patch, &pos, footer, &meta_size))
    return kRomPatchInvalid;
  if (meta_size > footer - pos) return kRomPatchInvalid;
  pos += meta_size;
  if (source_length != source_size ||
      crc32_compute(source, (size_t)source_length) != read_le32(patch + footer))
    return kRomPatchWrongSource;
  if (target_size > limit) return kRomPatchTooLarge;

  uint64_t capacity = grown_capacity(kInitialCapacity, target_size, limit);
  uint8_t *out = (uint8_t *)calloc(1, (size_t)capacity);
  if (!out) return kRomPatchNoMemory;

  uint64_t out_pos = 0, source_rel = 0, target_rel = 0;
  while (pos < footer) {
    uint64_t action;
    if (!read_number(patch, &pos, footer, &action)) return fail(kRomPatchInvalid, out);
    uint64_t command = action & 3;
    uint64_t count = (action >> 2) + 1;
    if (count > target_size - out_pos) return fail(kRomPatchInvalid, out);
    switch (command) {
      case 0:  // source bytes at the output position
        if (out_pos > source_length || count > source_length - out_pos) return fail(kRomPatchInvalid, out);
        memcpy(out + out_pos, source + out_pos, (size_t)count);
        break;
      case 1:  // bytes of the patch
        if (count > footer - pos) return fail(kRomPatchInvalid, out);
        memcpy(out + out_pos, patch + pos, (size_t)count);
        pos += count;
        break;
      case 2: {  // source bytes at a relative position
        uint64_t coded;
        if (!read_number(patch, &pos, footer, &coded) || !move_relative(&source_rel, coded, source_length) ||
            count > source_length - source_rel)
          return fail(kRomPatchInvalid, out);
        memcpy(out + out_pos, source + source_rel, (size_t)count);
        source_rel += count;
        break;
      }
      default: {  // the output itself, forwards, so an overlap repeats bytes
        uint64_t coded;
        if (!read_number(patch, &pos, footer, &coded) || !move_relative(&target_rel, coded, out_pos) ||
            target_rel >= out_pos)
          return fail(kRomPatchInvalid, out);
        for (uint64_t i = 0; i < count; ++i) out[out_pos + i] = out[target_rel + i];
        target_rel += count;
        break;
      }
    }
    out_pos += count;
  }
  if (out_pos != target_size) return fail(kRomPatchInvalid, out);
  if (crc32_compute(out, (size_t)target_size) != read_le32(patch + footer + 4))
    return fail(kRomPatchBadChecksum, out);
  *result = out;
  *result_length = (size_t)target_size;
  return kRomPatchOk;
}

}  // namespace

int snes_rom_patch_detect(const uint8_t *patch, size_t length) {
  if (!patch) return kRomPatchKindNone;
  if (length >= 8 && memcmp(patch, "PATCH", 5) == 0) return kRomPatchKindIps;
  if (length >= 16 && memcmp(patch, "BPS1", 4) == 0) return kRomPatchKindBps;
  return kRomPatchKindNone;
}

int snes_rom_patch_apply(const uint8_t *source, size_t source_length, const uint8_t *patch,
                         size_t patch_length, size_t size_limit, uint8_t **result,
                         size_t *result_length) {
  if (result) *result = nullptr;
  if (!result_length) return kRomPatchInvalid;
  *result_length = 0;
  if (!source || !patch || !result || size_limit == 0) return kRomPatchInvalid;
  if (patch_length <= 7) return kRomPatchInvalid;
  if (memcmp(patch, "PATCH", 5) == 0)
    return apply_ips(source, source_length, patch, patch_length, size_limit, result, result_length);
  if (patch_length >= 16 && memcmp(patch, "BPS1", 4) == 0)
    return apply_bps(source, source_length, patch, patch_length, size_limit, result, result_length);
  return kRomPatchInvalid;
}

const char *snes_rom_patch_status_text(int code) {
  switch (code) {
    case kRomPatchOk: return "ok";
    case kRomPatchInvalid: return "patch is not a valid IPS or BPS file";
    case kRomPatchWrongSource: return "patch was made for a different source ROM";
    case kRomPatchBadChecksum: return "patched result failed its own checksum";
    case kRomPatchTooLarge: return "patched result exceeds the size limit";
    case kRomPatchNoMemory: return "out of memory";
    default: return "unknown patch error";
  }
}

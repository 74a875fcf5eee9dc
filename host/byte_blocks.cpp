// Byte blocks of the desktop host: the growable byte array and the packed
// memory block lookups.
#include "host/byte_blocks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/desktop_api.h"  // Die
#include "platform/byte_order.h"

static void ByteArray_Grow(ByteArray *array, size_t needed) {
  size_t grown = array->capacity + array->capacity / 2 + 8;
  size_t cap = needed > grown ? needed : grown;
  uint8_t *data = (uint8_t *)realloc(array->data, cap);
  if (!data) Die("memory allocation failed");
  array->data = data;
  array->capacity = cap;
}

void ByteArray_Resize(ByteArray *array, size_t new_size) {
  if (new_size > array->capacity) ByteArray_Grow(array, new_size);
  array->size = new_size;
}

void ByteArray_AppendData(ByteArray *array, const void *data, size_t length) {
  if (length == 0) return;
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

static inline uint32_t Load24(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

MemBlk FindIndexInMemblk(MemBlk block, size_t index) {
  const MemBlk empty = {nullptr, 0};
  if (block.size <= 1) return empty;
  const uint8_t *base = block.ptr;
  size_t end = block.size - 2;  // the data area ends at the trailer
  uint32_t trailer = le_get16(base + end);
  size_t c = trailer & 0xfff;
  size_t n = c;
  size_t elem = index;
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
  int64_t offset = (int64_t)address + (int64_t)v - (int64_t)k;
  if (offset < 0 || (uint64_t)offset >= map.size) return nullptr;
  return map.ptr + offset;
}

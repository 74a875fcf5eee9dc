// Byte blocks of the desktop host: a growable byte array, and lookups in
// packed memory blocks (an element block with its offset table and trailer,
// an address map of 24-bit keys and values).
#pragma once

#include <cstddef>
#include <cstdint>

// Growable byte array; a zero-filled record is an empty array. Owns its data.
struct ByteArray {
  uint8_t *data;
  size_t size;
  size_t capacity;
};

// A view of bytes; owns nothing. The empty block is {nullptr, 0}.
struct MemBlk {
  const uint8_t *ptr;
  size_t size;
};

// Growth that cannot be allocated ends the program through Die.
void ByteArray_Resize(ByteArray *array, size_t new_size);
void ByteArray_AppendData(ByteArray *array, const void *data, size_t length);
// Frees the data and clears the pointer; size and capacity keep their values.
void ByteArray_Destroy(ByteArray *array);

// Element `index` of a packed element block, or the empty block.
MemBlk FindIndexInMemblk(MemBlk block, size_t index);

// Pointer into a packed address map for `address`, or null.
const uint8_t *FindAddrInMemblk(MemBlk map, uint32_t address);

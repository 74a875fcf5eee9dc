// Copies into and out of a power-of-two byte ring shared by one producer and
// one consumer (the trace and replay writers' queues): a run of bytes wraps
// at the ring's end. The callers keep the positions (and their atomics).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Bytes the producer may still add without reaching the consumer; one byte
// stays unused so that a full ring differs from an empty one.
inline uint32_t byte_ring_free(uint32_t read, uint32_t write, uint32_t size) {
  return (read - write - 1) & (size - 1);
}

// Stores n bytes at pos and returns the position after them.
inline uint32_t byte_ring_put(uint8_t *ring, uint32_t size, uint32_t pos, const void *bytes, size_t n) {
  size_t first = size - pos;
  if (first > n) first = n;
  memcpy(ring + pos, bytes, first);
  memcpy(ring, (const uint8_t *)bytes + first, n - first);
  return (uint32_t)((pos + n) & (size - 1));
}

// Reads n bytes from pos and returns the position after them.
inline uint32_t byte_ring_get(const uint8_t *ring, uint32_t size, uint32_t pos, void *bytes, size_t n) {
  size_t first = size - pos;
  if (first > n) first = n;
  memcpy(bytes, ring + pos, first);
  memcpy((uint8_t *)bytes + first, ring, n - first);
  return (uint32_t)((pos + n) & (size - 1));
}

// Little-endian loads and stores of 16- and 32-bit values at any byte
// address, whatever the host's own byte order: the snapshot blocks and file
// headers are little-endian images.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

inline uint16_t le_get16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

inline uint32_t le_get32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline void le_put16(uint8_t *p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

inline void le_put32(uint8_t *p, uint32_t v) {
  le_put16(p, (uint16_t)v);
  le_put16(p + 2, (uint16_t)(v >> 16));
}

// A value's host-order image at byte OFF of a buffer, and back: fields of
// the in-memory images (rollback blobs, the port schedule's bytes) that
// never leave this machine.
template <typename T>
inline void host_put(uint8_t *at, size_t off, const T &v) {
  memcpy(at + off, &v, sizeof v);
}
template <typename T>
inline T host_get(const uint8_t *at, size_t off) {
  T v;
  memcpy(&v, at + off, sizeof v);
  return v;
}

// Whether a switch that every writer leaves 0 or 1 is on, from its first
// byte alone (little-endian hosts): one compare of memory where the whole
// word would be loaded and tested.
template <class T>
inline bool switch_byte_on(const T &word) {
  static_assert(std::endian::native == std::endian::little && std::is_integral_v<T>);
  uint8_t on;
  memcpy(&on, &word, 1);
  return on != 0;
}

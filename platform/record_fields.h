// One field list per snapshot record. A record's image is described once, by
// a function template that names every field with its byte offset in the
// image and its power-on value:
//
//   template <class R, class Op> void cpu_fields(R &c, Op &op) {
//     op.field(0, c.A, 0);      // saved, loaded and reset to 0
//     op.flag(14, c.c, 0);      // one byte, loaded as 0 or 1
//     op.kept(28, c.count);     // saved and loaded, left alone by a reset
//     op.pad(23, 1);            // written as zero, ignored when loaded
//   }
//
// and the same list then serves saving (RecordPack), loading (RecordUnpack),
// reset (RecordReset), clearing (RecordClear) and the layout checks
// (RecordPadsZero, RecordExtent). A field's width in the image is the width
// of its member; integers are little-endian, a double is its 8-byte image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace record_detail {

template <typename T>
inline void put(uint8_t *at, const T &v) {
  if constexpr (std::is_floating_point_v<T>) {
    memcpy(at, &v, sizeof(T));
  } else {
    using U = std::make_unsigned_t<T>;
    const U u = (U)v;
    for (size_t i = 0; i < sizeof(T); i++) at[i] = (uint8_t)(u >> (8 * i));
  }
}

template <typename T>
inline T get(const uint8_t *at) {
  if constexpr (std::is_floating_point_v<T>) {
    T v;
    memcpy(&v, at, sizeof(T));
    return v;
  } else {
    using U = std::make_unsigned_t<T>;
    U u = 0;
    for (size_t i = 0; i < sizeof(T); i++) u = (U)(u | (U)at[i] << (8 * i));
    return (T)u;
  }
}

}  // namespace record_detail

// Writes each field into the image; pad bytes become zero.
struct RecordPack {
  uint8_t *image;
  template <typename T, typename D>
  void field(size_t at, const T &m, D) { record_detail::put<T>(image + at, m); }
  template <typename T>
  void kept(size_t at, const T &m) { record_detail::put<T>(image + at, m); }
  template <typename D>
  void flag(size_t at, const uint8_t &m, D) { image[at] = m; }
  void pad(size_t at, size_t n) { memset(image + at, 0, n); }
};

// Reads each field from the image; a flag loads as 0 or 1.
struct RecordUnpack {
  const uint8_t *image;
  template <typename T, typename D>
  void field(size_t at, T &m, D) { m = record_detail::get<T>(image + at); }
  template <typename T>
  void kept(size_t at, T &m) { m = record_detail::get<T>(image + at); }
  template <typename D>
  void flag(size_t at, uint8_t &m, D) { m = image[at] ? 1 : 0; }
  void pad(size_t, size_t) {}
};

// Stores each field's power-on value; kept fields are left as they are.
struct RecordReset {
  template <typename T, typename D>
  void field(size_t, T &m, D def) { m = (T)def; }
  template <typename T>
  void kept(size_t, T &) {}
  template <typename D>
  void flag(size_t, uint8_t &m, D def) { m = (uint8_t)def; }
  void pad(size_t, size_t) {}
};

// Clears every field, kept ones included.
struct RecordClear {
  template <typename T, typename D>
  void field(size_t, T &m, D) { m = T{}; }
  template <typename T>
  void kept(size_t, T &m) { m = T{}; }
  template <typename D>
  void flag(size_t, uint8_t &m, D) { m = 0; }
  void pad(size_t, size_t) {}
};

// Whether every pad byte of an image is zero.
struct RecordPadsZero {
  const uint8_t *image;
  bool zero = true;
  template <typename T, typename D>
  void field(size_t, const T &, D) {}
  template <typename T>
  void kept(size_t, const T &) {}
  template <typename D>
  void flag(size_t, const uint8_t &, D) {}
  void pad(size_t at, size_t n) {
    for (size_t i = 0; i < n; i++) zero = zero && image[at + i] == 0;
  }
};

// Which bytes of an image the list covers, and whether two entries overlap:
// a list is sound when every byte of its image is covered exactly once.
template <size_t N>
struct RecordExtent {
  uint8_t covered[N] = {};
  bool overlap = false;
  bool outside = false;
  void cover(size_t at, size_t n) {
    if (at + n > N) {
      outside = true;
      return;
    }
    for (size_t i = 0; i < n; i++) overlap = overlap || covered[at + i]++ != 0;
  }
  template <typename T, typename D>
  void field(size_t at, const T &, D) { cover(at, sizeof(T)); }
  template <typename T>
  void kept(size_t at, const T &) { cover(at, sizeof(T)); }
  template <typename D>
  void flag(size_t at, const uint8_t &, D) { cover(at, 1); }
  void pad(size_t at, size_t n) { cover(at, n); }
  bool sound() const {
    if (overlap || outside) return false;
    for (size_t i = 0; i < N; i++)
      if (covered[i] != 1) return false;
    return true;
  }
};

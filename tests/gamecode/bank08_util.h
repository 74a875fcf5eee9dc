// Small helpers the bank 08 range tests share: work-RAM words and bytes of a
// state or a run, the ordered I/O register stores of a run, a far caller's
// state and a patch of the machine's copy of the image.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "harness.h"
#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/snes.h"

namespace gamecode {
namespace bank08 {

inline void PutWord(std::vector<uint8_t> &ram, uint32_t off, uint16_t w) {
  ram[off] = (uint8_t)w;
  ram[off + 1] = (uint8_t)(w >> 8);
}
inline void PutBytes(std::vector<uint8_t> &ram, uint32_t off, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) ram[off++] = b;
}
inline uint16_t Word(const std::vector<uint8_t> &ram, uint32_t off) {
  return (uint16_t)(ram[off] | ram[off + 1] << 8);
}

// The I/O register stores of a run, in order, as (address, value).
using StoreList = std::vector<std::pair<uint16_t, uint8_t>>;
inline StoreList Stores(const RunResult &r) {
  StoreList out;
  for (const RegWrite &w : r.writes) out.push_back({w.addr, w.value});
  return out;
}
// Appends a word store, low byte first, as the log shows it.
inline void AddWord(StoreList &l, uint16_t reg, uint16_t w) {
  l.push_back({reg, (uint8_t)w});
  l.push_back({(uint16_t)(reg + 1), (uint8_t)(w >> 8)});
}

// A far caller's state: JSL, with the caller's D and DB.
inline GuestState Far(uint16_t d = 0, uint8_t db = 0) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.d = d;
  st.db = db;
  return st;
}

// Replaces bytes of the image in the machine's copy (a ROM word the
// interpreter continues at); the next boot puts the image back.
inline void PatchRom(uint32_t addr24, std::initializer_list<uint8_t> bytes) {
  uint16_t a = (uint16_t)addr24;
  for (uint8_t b : bytes) {
    uint8_t *p = cart_getRomPtr(g_snes->cart, (uint8_t)(addr24 >> 16), a++);
    ASSERT_NE(p, nullptr);
    *p = b;
  }
}

}  // namespace bank08
}  // namespace gamecode

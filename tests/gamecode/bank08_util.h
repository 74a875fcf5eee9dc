// Small helpers the bank 08 range tests share: work-RAM words and bytes of a
// state or a run, the ordered I/O register stores of a run, a far caller's
// state, a slot subroutine's state, the work-RAM bytes a run changed
// and a patch of the machine's copy of the image.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "harness.h"
#include "range_checks.h"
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

// A subroutine's state as the bank's slot code calls it: D on the slot's
// direct page ($0C00 unless told), DB = $08.
inline GuestState Sub(uint16_t d = 0x0C00) {
  GuestState st = PlainState();
  st.d = d;
  st.db = 0x08;
  return st;
}

// How many work-RAM bytes differ between a run's end and its start, the
// stack page left out.
inline size_t Changed(const RunResult &r, const GuestState &st) {
  size_t n = 0;
  for (uint32_t i = 0; i < 0x1F00; ++i) n += r.ram[i] != st.ram[i];
  return n;
}

// One channel-0 transfer to VRAM as the bank's upload code programs it once
// DMAP0/BBAD0 and A1B0 are set: VMADD, A1T0 and DAS0 as words, then MDMAEN.
inline void VramTransfer(WriteLog *w, uint16_t vaddr, uint16_t src, uint16_t count) {
  w->Word(0x2116, vaddr);
  w->Word(0x4302, src);
  w->Word(0x4305, count);
  w->Byte(0x420B, 0x01);
}
// $08:C8C3's two buffer uploads, its only register stores: mode 1 to
// VMDATA from bank $7E, the $0800 bytes at $7E:5000 to VRAM $4C00 and those
// at $7E:6000 to VRAM $5800.
inline void BufferPairUploads(WriteLog *w) {
  w->bank = 0x08;
  w->Word(0x4300, 0x1801);
  w->Byte(0x4304, 0x7E);
  VramTransfer(w, 0x4C00, 0x5000, 0x0800);
  VramTransfer(w, 0x5800, 0x6000, 0x0800);
}
// The upload of the block $01:8006 left at $7F:8000 to VRAM $6000: mode 1 to
// VMDATA and VMADD set by the caller, then $CB2A's source, count and start.
inline void BlockUpload(WriteLog *w, uint16_t count) {
  w->Word(0x4300, 0x1801);
  w->Word(0x2116, 0x6000);
  w->Word(0x4302, 0x8000);
  w->Byte(0x4304, 0x7F);
  w->Word(0x4305, count);
  w->Byte(0x420B, 0x01);
}
// The byte count $01:8006 leaves for the 3-byte record (bank, word) at
// $08:at, called with D = $0C00 and DB = $08 as the slot's steps call it
// and the run's decimal flag.
inline uint16_t RecordCount(uint16_t at, uint8_t dec) {
  const uint32_t p = 0x080000u | at;
  return UnpackedCount(ImageByte(p), (uint16_t)(ImageByte(p + 1) | ImageByte(p + 2) << 8), 0x0C00, 0x08, dec);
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

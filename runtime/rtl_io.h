// The I/O register dispatcher behind the guest bus accessors and the guest
// pointer resolvers. The memory buffers they reach (work RAM, ROM and save
// RAM) are the machine's globals in snes/bus_globals.h.
#pragma once

#include <cstdint>

#include "snes/bus_globals.h"

// Register window of banks $00-$3F/$80-$BF, offsets $2000-$5FFF, by 16-bit
// offset. Unrouted reads return the open-bus byte, unrouted writes are
// dropped.
uint8_t ReadRegOpenBus(uint16_t addr, uint8_t open_bus);
// The same with the CPU state's open-bus byte as the default value.
uint8_t ReadReg(uint16_t addr);
// One 16-bit access; for the APU ports both bytes of the pair are read
// together. Leaves the high byte in the CPU state's open-bus byte.
uint16_t ReadRegWord(uint16_t addr);
void WriteReg(uint16_t addr, uint8_t value);
// A register pair: APU ports high byte first, anything else low byte first.
void WriteRegWord(uint16_t addr, uint16_t value);
// Offered every CPU write to an APU port first; a non-zero result consumes
// it. The mod runtime registers its filter when it starts; null: none.
typedef int (*RtlApuWriteFilter)(uint16_t addr, uint8_t value);
void rtl_set_apu_write_filter(RtlApuWriteFilter filter);

// Host pointer to the byte the cartridge maps at a 24-bit address. Never
// null: an unmapped address gives the start of the ROM image, or a static
// zero-filled page when no ROM is loaded. A 16-bit load through the pointer
// reads the next byte of the image as the high byte. Banks $7E/$7F give the
// work-RAM byte.
uint8_t *RomPtr(uint32_t addr24);
// RomPtr with the low-RAM window: offsets $0000-$1FFF of banks $00-$3F and
// $80-$BF give the work-RAM byte, as the CPU sees them.
uint8_t *GuestPtr(uint32_t addr24);
// Resolves the little-endian 24-bit guest pointer at p plus offset (the sum
// may carry into the bank) with GuestPtr.
uint8_t *IndirPtr_Slow(const uint8_t *p, uint16_t offset);
// One past the end of the guest buffer that holds p (work RAM or the live
// cartridge's ROM image), or null when p lies in neither.
const uint8_t *GuestBufferEnd(const uint8_t *p);
// A plain byte copy; a negative length copies nothing.
void *MemCpy(void *dst, const void *src, int32_t length);
// Prints "Unreachable!" and marks the last work-RAM byte.
void Unreachable();

// 1 once the first off-rails pointer request was met (only its first is
// reported); the run never clears it, a test starts again with the reset.
int rtl_offrails_met();
void rtl_offrails_reset();

// One simplified HDMA channel, driven line by line by the generic frame
// driver. Tables and data live in work RAM or the ROM image only.
struct DmaChannel;
struct SimpleHdma {
  const uint8_t *table;     // next table byte; null = finished or off
  const uint8_t *indirect;  // next data byte in indirect mode
  uint8_t line_counter;     // lines left of the entry; bit 7 = repeat
  uint8_t mode;             // bit 6 indirect; bits 0-2 transfer mode
  uint8_t target;           // low byte of the B-bus register
  uint8_t indirect_bank;
};
void SimpleHdma_Init(SimpleHdma *state, const DmaChannel *channel);
void SimpleHdma_DoLine(SimpleHdma *state);

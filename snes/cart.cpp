// The cartridge: ROM, save RAM, the board's coprocessor and the mapping of cartridge space.
#include "snes/cart.h"
#include "snes/msu1.h"

#include <cstdlib>
#include <cstring>

#include "platform/crc32.h"
#include "platform/state_stream.h"
#include "snes/coproc.h"
#include "snes/sa1.h"
#include "snes/snes.h"

const char *const kCartTypeNames[9] = {"unknown", "lorom", "hirom",      "superfx", "cx4",
                                       "dsp1",    "dsp1_hirom", "sa1", "sdd1"};

const char *cart_type_name(CartType type) {
  return type < 9 ? kCartTypeNames[type] : "unknown";
}

// Bytes kept past the padded ROM so that a 16-bit load at its last byte stays
// inside the buffer; they repeat the start of the image, as the address
// wrap would.
static const uint32_t kRomTail = 16;

Cart *cart_init(Snes *snes) {
  Cart *cart = (Cart *)calloc(1, sizeof(Cart));
  if (!cart) return nullptr;
  cart->snes = snes;
  cart->clockSource = snes ? &snes->masterClock : nullptr;
  return cart;
}

static void destroy_coprocessors(Cart *cart) {
  superfx_destroy(cart->superfx);
  cx4_destroy(cart->cx4);
  dsp1_destroy(cart->dsp1);
  sa1_destroy(cart->sa1);
  sdd1_destroy(cart->sdd1);
  cart->superfx = nullptr;
  cart->cx4 = nullptr;
  cart->dsp1 = nullptr;
  cart->sa1 = nullptr;
  cart->sdd1 = nullptr;
}

void cart_free(Cart *cart) {
  if (!cart) return;
  destroy_coprocessors(cart);
  free(cart->rom);
  free(cart->sram);
  free(cart);
}

void cart_reset(Cart *cart) {
  if (!cart) return;
  if (cart->superfx) superfx_reset(cart->superfx);
  if (cart->cx4) cx4_reset(cart->cx4);
  if (cart->dsp1) dsp1_reset(cart->dsp1);
  if (cart->sa1) sa1_reset(cart->sa1);
  if (cart->sdd1) sdd1_reset(cart->sdd1);
}

bool cart_load(Cart *cart, CartType type, const uint8_t *rom, uint32_t size, uint32_t sram_size,
               uint32_t loaded_size) {
  if (!cart) return false;
  destroy_coprocessors(cart);
  cart->type = type;
  free(cart->rom);
  free(cart->sram);
  cart->rom = nullptr;
  cart->sram = nullptr;
  cart->romSize = cart->romLoadedSize = 0;
  cart->romCrc32 = 0;
  cart->sramSize = 0;
  if (size > 0) {
    uint8_t *copy = (uint8_t *)malloc((size_t)size + kRomTail);
    if (!copy) return false;
    memcpy(copy, rom, size);
    for (uint32_t i = 0; i < kRomTail; i++) copy[size + i] = copy[i % size];
    cart->rom = copy;
    cart->romSize = size;
    cart->romLoadedSize = loaded_size == 0 || loaded_size > size ? size : loaded_size;
    cart->romCrc32 = crc32_compute(copy, cart->romLoadedSize);
  }
  if (sram_size > 0) {
    cart->sram = (uint8_t *)calloc(1, sram_size);
    if (!cart->sram) {
      free(cart->rom);
      cart->rom = nullptr;
      cart->romSize = cart->romLoadedSize = 0;
      cart->romCrc32 = 0;
      return false;
    }
    cart->sramSize = sram_size;
  }
  switch (type) {
    case kCartSuperFx:
      cart->superfx = superfx_create(cart->rom, cart->romSize, cart->sram, cart->sramSize);
      break;
    case kCartCx4:
      cart->cx4 = cx4_create(cart->rom, cart->romSize, cart->sram, cart->sramSize);
      if (cart->cx4) cx4_load_firmware(cart->cx4, nullptr);
      break;
    case kCartDsp1:
    case kCartDsp1HiRom:
      cart->dsp1 = dsp1_create();
      if (cart->dsp1) dsp1_load_firmware(cart->dsp1, nullptr);
      break;
    case kCartSa1:
      cart->sa1 = sa1_create(cart->rom, cart->romSize, cart->sram, cart->sramSize);
      break;
    case kCartSdd1:
      cart->sdd1 = sdd1_create(cart->rom, cart->romSize, cart->sram, cart->sramSize);
      break;
    default:
      break;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Mapping helpers.

// Offsets are signed 64-bit so that -1 (not ROM) stays distinct from them.
static inline int64_t lorom_offset(const Cart *cart, uint8_t b, uint16_t a) {
  return ((uint32_t)(b & 0x7F) << 15 | (a & 0x7FFF)) & (cart->romSize - 1);
}

static inline int64_t hirom_offset(const Cart *cart, uint8_t b, uint16_t a) {
  return ((uint32_t)(b & 0x3F) << 16 | a) & (cart->romSize - 1);
}

static inline bool in_lorom_sram_banks(uint8_t b) {
  return (b >= 0x70 && b <= 0x7D) || b >= 0xF0;
}

static inline bool in_lorom_sram_window(const Cart *cart, uint8_t b, uint16_t a) {
  return cart_lorom_sram_window(cart, b, a);
}

static inline uint32_t lorom_sram_offset(const Cart *cart, uint8_t b, uint16_t a) {
  return ((uint32_t)(b & 0x0F) << 15 | a) & (cart->sramSize - 1);
}

static inline bool io_bank(uint8_t b) {
  return (b & 0x40) == 0;
}

static inline bool in_hirom_sram_window(const Cart *cart, uint8_t b, uint16_t a) {
  return cart_hirom_sram_window(cart, b, a);
}

static inline uint32_t hirom_sram_offset(const Cart *cart, uint8_t b, uint16_t a) {
  return ((uint32_t)(b & 0x7F) << 13 | (a & 0x1FFF)) & (cart->sramSize - 1);
}

// DSP-1 register banks $00-$1F/$80-$9F and save-RAM banks $20-$3F/$A0-$BF,
// both at $6000-$7FFF.
static inline bool dsp1_reg_bank(uint8_t b) {
  return (b & 0x60) == 0x00;
}

static inline bool dsp1_sram_bank(uint8_t b) {
  return (b & 0x60) == 0x20;
}

// The S-DD1 board's rule, out of line: it asks the chip.
static __attribute__((noinline)) int64_t sdd1_rom_offset(const Cart *cart, uint8_t b, uint16_t a) {
  if (io_bank(b) && a >= 0x4800 && a <= 0x4807) return -1;
  if (b >= 0xC0) {
    if (!cart->sdd1) return -1;
    uint32_t off = sdd1_mmc_offset(cart->sdd1, (uint32_t)b << 16 | a);
    if (off == 0xFFFFFFFFu) return -1;
    return (int64_t)(off & (cart->romSize - 1));
  }
  if (cart->sdd1) {
    uint32_t off = sdd1_lorom_window_offset(cart->sdd1, b, a);
    if (off != 0xFFFFFFFFu) return (int64_t)(off & (cart->romSize - 1));
  }
  const bool generic = (b & 0x40) != 0 || a >= 0x8000;
  return generic ? lorom_offset(cart, b, a) : -1;
}

// cart_getRomPtr on the S-DD1 board, a tail call of it.
static __attribute__((noinline)) uint8_t *sdd1_rom_ptr(Cart *cart, uint8_t b, uint16_t a) {
  const int64_t off = sdd1_rom_offset(cart, b, a);
  return off < 0 ? nullptr : cart->rom + off;
}

// ROM offset of an address under the board, or -1. Inline, with the S-DD1's
// rule out of line, so that the plain boards' pointers keep no register.
static inline int64_t rom_offset(const Cart *cart, uint8_t b, uint16_t a) {
  if (!cart || !cart->rom || cart->romSize == 0) return -1;
  if (b == 0x7E || b == 0x7F) return -1;
  const bool generic = (b & 0x40) != 0 || a >= 0x8000;
  switch (cart->type) {
    case kCartLoRom:
      if (in_lorom_sram_banks(b)) {
        if (a >= 0x8000 || cart->sramSize == 0) return lorom_offset(cart, b, a);
        return -1;
      }
      return generic ? lorom_offset(cart, b, a) : -1;
    case kCartHiRom:
    case kCartDsp1HiRom:
      return generic ? hirom_offset(cart, b, a) : -1;
    case kCartCx4:
    case kCartDsp1:
      return generic ? lorom_offset(cart, b, a) : -1;
    case kCartSdd1:
      return sdd1_rom_offset(cart, b, a);
    default:
      return -1;
  }
}

__attribute__((hot)) uint8_t *cart_getRomPtr(Cart *cart, uint8_t bank, uint16_t addr) {
  if (!cart || !cart->rom || cart->romSize == 0) return nullptr;
  if (bank == 0x7E || bank == 0x7F) return nullptr;
  // LoROM at $8000 and above, where every bank is ROM, ahead of the board
  // tests.
  if (cart->type == kCartLoRom && addr >= 0x8000) return cart->rom + lorom_offset(cart, bank, addr);
  if (cart->type == kCartSa1) return cart->sa1 ? sa1_cpu_memory_ptr(cart->sa1, bank, addr) : nullptr;
  if (cart->type == kCartSdd1) return sdd1_rom_ptr(cart, bank, addr);
  int64_t off = rom_offset(cart, bank, addr);
  return off < 0 ? nullptr : cart->rom + off;
}

// On the boards whose ROM rule is one masked offset, rom_offset takes its
// branch from the bank and from whether the address is $8000 or above, which
// a page holds throughout, and byte i of the page lies at (X | i) & (romSize
// - 1), X with its low 12 bits clear: the bytes follow one another exactly
// where the mask keeps all 12, which the page's last byte shows. The other
// boards are asked byte by byte.
const uint8_t *cart_rom_page(Cart *cart, uint8_t bank, uint16_t first) {
  if (first & 0xFFF) return nullptr;
  const uint8_t *const base = cart_getRomPtr(cart, bank, first);
  if (!base) return nullptr;
  switch (cart->type) {
    case kCartLoRom:
    case kCartHiRom:
    case kCartDsp1HiRom:
    case kCartCx4:
    case kCartDsp1:
      return cart_getRomPtr(cart, bank, (uint16_t)(first + 0xFFF)) == base + 0xFFF ? base : nullptr;
    default:
      break;
  }
  for (uint32_t i = 1; i < 0x1000; i++)
    if (cart_getRomPtr(cart, bank, (uint16_t)(first + i)) != base + i) return nullptr;
  return base;
}

static inline uint8_t rom_or_zero(const Cart *cart, uint8_t b, uint16_t a) {
  int64_t off = rom_offset(cart, b, a);
  return off < 0 ? 0 : cart->rom[off];
}

static inline void sync(Cart *cart) {
  cart_sync_coprocessors(cart, cart->clockSource ? *cart->clockSource : 0);
}

// LoROM-style read: save-RAM window, then the board's ROM rule.
static inline uint8_t read_lorom_style(const Cart *cart, uint8_t b, uint16_t a) {
  if (in_lorom_sram_window(cart, b, a)) return cart->sram[lorom_sram_offset(cart, b, a)];
  return rom_or_zero(cart, b, a);
}

static inline void write_lorom_sram(Cart *cart, uint8_t b, uint16_t a, uint8_t v) {
  if (in_lorom_sram_window(cart, b, a)) cart->sram[lorom_sram_offset(cart, b, a)] = v;
}

static uint8_t read_superfx(Cart *cart, uint8_t b, uint16_t a) {
  SuperFx *fx = cart->superfx;
  if (!fx) return 0;
  if (!io_bank(b)) {
    uint8_t lb = b & 0x7F;
    if (lb == 0x70 || lb == 0x71) return superfx_cpu_read_ram(fx, (uint32_t)(b & 1) << 16 | a, 0);
    return superfx_cpu_read_rom(fx, (uint32_t)(lb - 0x40) << 16 | a, 0);
  }
  if (a >= 0x3000 && a < 0x3300) return superfx_cpu_read_io(fx, a);
  if (a >= 0x6000 && a < 0x8000) return superfx_cpu_read_ram(fx, a & 0x1FFF, 0);
  if (a >= 0x8000) return superfx_cpu_read_rom(fx, (uint32_t)(b & 0x7F) << 15 | (a & 0x7FFF), 0);
  return 0;
}

static void write_superfx(Cart *cart, uint8_t b, uint16_t a, uint8_t v) {
  SuperFx *fx = cart->superfx;
  if (!fx) return;
  if (!io_bank(b)) {
    uint8_t lb = b & 0x7F;
    if (lb == 0x70 || lb == 0x71) superfx_cpu_write_ram(fx, (uint32_t)(b & 1) << 16 | a, v);
    return;
  }
  if (a >= 0x3000 && a < 0x3300)
    superfx_cpu_write_io(fx, a, v);
  else if (a >= 0x6000 && a < 0x8000)
    superfx_cpu_write_ram(fx, a & 0x1FFF, v);
}

__attribute__((hot)) uint8_t cart_read(Cart *cart, uint8_t b, uint16_t a) {
  if (!cart) return 0;
  switch (cart->type) {
    case kCartLoRom:
      return read_lorom_style(cart, b, a);
    case kCartHiRom:
      if (in_hirom_sram_window(cart, b, a)) return cart->sram[hirom_sram_offset(cart, b, a)];
      return rom_or_zero(cart, b, a);
    case kCartSuperFx:
      return read_superfx(cart, b, a);
    case kCartCx4:
      sync(cart);
      if (io_bank(b) && a >= 0x6000 && a < 0x8000) return cart->cx4 ? cx4_read(cart->cx4, a) : 0;
      if (cart->cx4 && cx4_owns_bus(cart->cx4) && (b & 0x7F) == 0 && a >= 0xFFC0)
        return cx4_read_vector_override(cart->cx4, a);
      return read_lorom_style(cart, b, a);
    case kCartDsp1:
    case kCartDsp1HiRom:
      sync(cart);
      if (a >= 0x6000 && a < 0x8000 && io_bank(b)) {
        if (dsp1_reg_bank(b)) return cart->dsp1 ? dsp1_read(cart->dsp1, (a >> 12) & 1) : 0;
        if (dsp1_sram_bank(b)) return cart->sramSize ? cart->sram[(a & 0x1FFF) & (cart->sramSize - 1)] : 0;
      }
      if (cart->type == kCartDsp1) return read_lorom_style(cart, b, a);
      return rom_or_zero(cart, b, a);
    case kCartSa1:
      sync(cart);
      return cart->sa1 ? sa1_cpu_read(cart->sa1, b, a, 0xFF) : 0xFF;
    case kCartSdd1:
      sync(cart);
      if (io_bank(b) && a >= 0x4800 && a <= 0x4807) return cart->sdd1 ? sdd1_read(cart->sdd1, a) : 0;
      if (b >= 0xC0 && cart->sdd1) {
        uint32_t addr24 = (uint32_t)b << 16 | a;
        uint8_t v;
        if (a >= 0x8000 && sdd1_cpu_read(cart->sdd1, addr24, &v)) return v;
        return sdd1_mmc_read(cart->sdd1, addr24);
      }
      return read_lorom_style(cart, b, a);
    default:
      return 0;
  }
}

void cart_write(Cart *cart, uint8_t b, uint16_t a, uint8_t v) {
  if (!cart) return;
  switch (cart->type) {
    case kCartLoRom:
      write_lorom_sram(cart, b, a, v);
      return;
    case kCartHiRom:
      if (in_hirom_sram_window(cart, b, a)) cart->sram[hirom_sram_offset(cart, b, a)] = v;
      return;
    case kCartSuperFx:
      write_superfx(cart, b, a, v);
      return;
    case kCartCx4:
      sync(cart);
      if (io_bank(b) && a >= 0x6000 && a < 0x8000) {
        if (cart->cx4) cx4_write(cart->cx4, a, v);
        return;
      }
      write_lorom_sram(cart, b, a, v);
      return;
    case kCartDsp1:
    case kCartDsp1HiRom:
      sync(cart);
      if (a >= 0x6000 && a < 0x8000 && io_bank(b)) {
        if (dsp1_reg_bank(b)) {
          if (cart->dsp1) dsp1_write(cart->dsp1, (a >> 12) & 1, v);
          return;
        }
        if (dsp1_sram_bank(b)) {
          if (cart->sramSize) cart->sram[(a & 0x1FFF) & (cart->sramSize - 1)] = v;
          return;
        }
      }
      if (cart->type == kCartDsp1) write_lorom_sram(cart, b, a, v);
      return;
    case kCartSa1:
      sync(cart);
      if (cart->sa1) sa1_cpu_write(cart->sa1, b, a, v);
      return;
    case kCartSdd1:
      sync(cart);
      if (io_bank(b) && a >= 0x4800 && a <= 0x4807) {
        if (cart->sdd1) sdd1_write(cart->sdd1, a, v);
        return;
      }
      write_lorom_sram(cart, b, a, v);
      return;
    default:
      return;
  }
}

__attribute__((hot)) void cart_run_coprocessors(Cart *cart, uint64_t t) {
  if (cart->superfx) superfx_sync(cart->superfx, t);
  if (cart->cx4) cx4_sync(cart->cx4, t);
  if (cart->dsp1) dsp1_sync(cart->dsp1, t);
  if (cart->sdd1) sdd1_sync(cart->sdd1, t);
  if (cart->sa1) {
    sa1_set_cpu_bus_address(cart->sa1, cart->cpuBusAddress);
    sa1_sync(cart->sa1, t);
  }
}

void cart_set_master_clock_source(Cart *cart, uint64_t *source) {
  if (cart) cart->clockSource = source;
}

void cart_saveload(Cart *cart, RtlStateStream *stream) {
  if (!cart || !stream) return;
  if (cart->sramSize && cart->sram) stream->transfer(stream, cart->sram, cart->sramSize);
  if (cart->superfx && snes_saveload_get_version() > 8) superfx_saveload(cart->superfx, stream);
  if (cart->cx4) cx4_saveload(cart->cx4, stream);
  if (cart->dsp1) dsp1_saveload(cart->dsp1, stream);
  if (cart->sdd1) sdd1_saveload(cart->sdd1, stream);
  if (cart->type == kCartSa1) {
    // The chip catches up on demand and may lag the machine; a snapshot
    // holds it at the machine's time, so a load can put it back on the
    // machine's clock (which the snapshot does not carry).
    if (!rtl_stream_loading(stream) && cart->sa1) sync(cart);
    uint32_t bus = cart->cpuBusAddress;
    rtl_sl(stream, bus);
    if (rtl_stream_loading(stream) && !stream->failed) cart->cpuBusAddress = bus & 0xFFFFFF;
    if (cart->sa1) {
      sa1_saveload(cart->sa1, stream);
      if (rtl_stream_loading(stream) && !stream->failed)
        sa1_resume_at(cart->sa1, cart->clockSource ? *cart->clockSource : 0);
    }
  }
  // MSU-1 playback rides along as a tagged section, written only with a pack
  // and recognised by its tag, so snapshots move between runs with and
  // without one.
  if (rtl_stream_loading(stream) ? msu1_section_follows(stream) : msu1_enabled()) msu1_saveload(stream);
}

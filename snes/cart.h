// The cartridge: ROM image, save RAM and the board's coprocessor, and the
// mapping of every cartridge-space access per board type.
#pragma once

#include <cstddef>
#include <cstdint>

struct Snes;
struct SuperFx;
struct Cx4;
struct Dsp1;
struct Sa1;
struct Sdd1;
struct RtlStateStream;

typedef uint8_t CartType;
enum : uint8_t {
  kCartNone = 0,
  kCartLoRom = 1,
  kCartHiRom = 2,
  kCartSuperFx = 3,
  kCartCx4 = 4,
  kCartDsp1 = 5,       // DSP-1 on a LoROM board
  kCartDsp1HiRom = 6,  // DSP-1 on a HiROM board
  kCartSa1 = 7,
  kCartSdd1 = 8,
};

// Board names by CartType ("unknown" for 0 and anything above 8).
extern const char *const kCartTypeNames[9];
const char *cart_type_name(CartType type);

struct Cart {
  Snes *snes;
  CartType type;
  uint8_t *rom;            // owned, padded to a power of two
  uint32_t romSize;        // padded size: the modulus of every ROM offset
  uint32_t romLoadedSize;  // bytes as supplied, without a copier header
  uint32_t romCrc32;       // CRC-32 of those bytes, taken once at load: the image's identity
  uint8_t *sram;           // owned, zero-filled at load, or null
  uint32_t sramSize;       // 0 = none
  // Master clock the coprocessors are synchronised to before an access.
  uint64_t *clockSource;
  uint32_t cpuBusAddress;  // bank << 16 | address of the main CPU's latest access
  SuperFx *superfx;
  Cx4 *cx4;
  Dsp1 *dsp1;
  Sa1 *sa1;
  Sdd1 *sdd1;
};

// Save-RAM caps: a header cannot ask for more.
constexpr uint32_t kCartSramMax = 512u * 1024;
constexpr uint32_t kCartSa1BwramMax = 256u * 1024;

Cart *cart_init(Snes *snes);
void cart_free(Cart *cart);
void cart_reset(Cart *cart);
// Replaces the contents: board, a copy of the image (romSize = size),
// zero-filled save RAM of sram_size bytes (none when 0), and the board's
// coprocessor. loaded_size is the image's own length at the start of a
// padded copy (0 or anything above size: the whole of it); it becomes
// romLoadedSize, and romCrc32 is taken over those bytes. Returns false when
// an allocation failed; the cartridge is then left empty (no ROM, no save
// RAM).
bool cart_load(Cart *cart, CartType type, const uint8_t *rom, uint32_t size, uint32_t sram_size,
               uint32_t loaded_size = 0);

uint8_t cart_read(Cart *cart, uint8_t bank, uint16_t addr);
void cart_write(Cart *cart, uint8_t bank, uint16_t addr, uint8_t value);

// The save-RAM windows of the plain boards: LoROM banks $70-$7D and $F0-$FF
// below $8000, HiROM $6000-$7FFF of the I/O banks.
inline bool cart_lorom_sram_window(const Cart *cart, uint8_t b, uint16_t a) {
  return cart->sramSize != 0 && ((b >= 0x70 && b <= 0x7D) || b >= 0xF0) && a < 0x8000;
}
inline bool cart_hirom_sram_window(const Cart *cart, uint8_t b, uint16_t a) {
  return cart->sramSize != 0 && (b & 0x40) == 0 && a >= 0x6000 && a < 0x8000;
}
// Whether cart_write can do anything at this address: not without a
// cartridge or a board, nor on a plain LoROM or HiROM board outside its
// save-RAM window, so the bus may leave the call out there.
inline bool cart_write_reaches(const Cart *cart, uint8_t b, uint16_t a) {
  if (!cart || cart->type == kCartNone) return false;
  if (cart->type == kCartLoRom) return cart_lorom_sram_window(cart, b, a);
  if (cart->type == kCartHiRom) return cart_hirom_sram_window(cart, b, a);
  return true;
}
// Pointer to the ROM byte an address maps to under the board, or null (no
// cartridge, no ROM, banks $7E/$7F, or not ROM).
uint8_t *cart_getRomPtr(Cart *cart, uint8_t bank, uint16_t addr);
// The image behind a 4 KiB page (first a multiple of $1000) where
// cart_getRomPtr maps each of its bytes to the next byte of the image: the
// pointer of its first byte, else null.
const uint8_t *cart_rom_page(Cart *cart, uint8_t bank, uint16_t first);
// Runs the cartridge's chips up to master_clock. Callers sync after every
// interpreted instruction, so a plain cartridge (or none) costs only the
// test here; the chips the test names are the ones cart_run_coprocessors runs.
void cart_run_coprocessors(Cart *cart, uint64_t master_clock);
inline bool cart_has_coprocessors(const Cart *cart) {
  return cart && (cart->superfx || cart->cx4 || cart->dsp1 || cart->sa1 || cart->sdd1);
}
inline void cart_sync_coprocessors(Cart *cart, uint64_t master_clock) {
  if (cart_has_coprocessors(cart)) cart_run_coprocessors(cart, master_clock);
}
void cart_set_master_clock_source(Cart *cart, uint64_t *source);
void cart_saveload(Cart *cart, RtlStateStream *stream);

// Called by the CPU bus accessors on every access, so kept inline.
inline void cart_note_cpu_bus(Cart *cart, uint8_t bank, uint16_t addr) {
  if (cart) cart->cpuBusAddress = (uint32_t)bank << 16 | addr;
}

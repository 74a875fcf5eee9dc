// A 16-bit read at the last byte of a ROM image, through the ROM loader's
// own padded copy: under AddressSanitizer any byte read past the buffer
// fails the test.

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "runtime/cpu_state.h"
#include "runtime/rtl_io.h"
#include "snes/cart.h"
#include "snes/snes.h"
#include "support/doubles/doubles.h"
#include "support/rom_builder.h"

// Neighbours of the loader that these tests do not reach: the mod runtime's
// save-RAM request (none) and the machine's snapshot version.
__attribute__((weak)) uint32_t snes_mod_runtime_synthetic_sram_size_c() { return 0; }
__attribute__((weak)) int snes_saveload_get_version() { return 10; }

namespace {

uint8_t *cart_rom_ptr(uint32_t addr24) {
  return cart_getRomPtr(g_snes->cart, (uint8_t)(addr24 >> 16), (uint16_t)addr24);
}

struct EndCase {
  RomMap map;
  uint32_t size;      // image size as supplied
  uint32_t last;      // address of the padded image's last byte
  uint32_t source;    // address in the supplied image whose byte ends the padded one
  uint32_t first;     // address of the image's first byte
};

TEST(RuntimeRomEnd, WordReadAtLastImageByteStaysInsideTheBuffer) {
  const EndCase cases[] = {
      {RomMap::LoROM, 0x8000, 0x00FFFF, 0x00FFFF, 0x008000},
      {RomMap::LoROM, 0x20000, 0x03FFFF, 0x03FFFF, 0x008000},
      {RomMap::LoROM, 0x20000, 0x83FFFF, 0x03FFFF, 0x008000},
      // 96 KiB pads to 128 KiB by repeating the last 32 KiB.
      {RomMap::LoROM, 0x18000, 0x03FFFF, 0x02FFFF, 0x008000},
      {RomMap::HiROM, 0x10000, 0xC0FFFF, 0xC0FFFF, 0xC00000},
      {RomMap::HiROM, 0x20000, 0x41FFFF, 0xC1FFFF, 0xC00000},
      {RomMap::HiROM, 0x20000, 0x01FFFF, 0xC1FFFF, 0xC00000},
  };
  for (const EndCase &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "size " << c.size << " last " << c.last);
    RomSpec romspec;
    romspec.map = c.map;
    romspec.size = c.size;
    TestRomImage rom = build_rom(romspec);
    rom.put8(c.source, 0xC3);
    rom.put8(c.first, 0x5A);
    rom.finish();

    Snes snes{};
    snes.cart = cart_init(&snes);
    ASSERT_NE(snes.cart, nullptr);
    testing::internal::CaptureStdout();  // the loader's board line
    bool loaded = snes_loadRom(&snes, rom.bytes.data(), rom.bytes.size());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded);
    Cart *cart = snes.cart;
    ASSERT_EQ(cart->type, c.map == RomMap::LoROM ? kCartLoRom : kCartHiRom);
    g_snes = &snes;
    dbl_reset();
    dbl_set_rom_ptr_fn(cart_rom_ptr);
    cpu_state_init(&g_cpu, g_ram);
    uint8_t bank = (uint8_t)(c.last >> 16);
    uint16_t addr = (uint16_t)c.last;
    ASSERT_EQ(cart_getRomPtr(cart, bank, addr), cart->rom + cart->romSize - 1);

    uint16_t w = cpu_read16(&g_cpu, bank, addr);
    EXPECT_EQ(w & 0xFF, 0xC3);
    // The byte after the end repeats the image's start, as the address wrap would.
    EXPECT_EQ(w >> 8, 0x5A);
    EXPECT_EQ(cpu_read8(&g_cpu, bank, addr), 0xC3);
    g_snes = nullptr;
    dbl_reset();
    cart_free(cart);
  }
}

}  // namespace

// A cartridge for the program's menu drills: a blue backdrop, then idle.
#pragma once

#include <cstdint>
#include <vector>

#include "support/rom_builder.h"

inline std::vector<uint8_t> BlueCartridge() {
  RomSpec romspec;
  TestRomImage rom = build_rom(romspec);
  const std::vector<uint8_t> code = {
      0x78, 0x18, 0xFB,                    // sei, clc, xce
      0xE2, 0x20,                          // sep #$20
      0x9C, 0x21, 0x21,                    // stz $2121
      0xA9, 0x00, 0x8D, 0x22, 0x21,        // lda #$00, sta $2122
      0xA9, 0x7C, 0x8D, 0x22, 0x21,        // lda #$7C, sta $2122 (blue)
      0xA9, 0x0F, 0x8D, 0x00, 0x21,        // display on
      0x80, 0xFE,                          // bra *
  };
  rom.put(0x008000, code);
  return rom.bytes;
}

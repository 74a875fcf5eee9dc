// RomPtr over a test image, padded the way the ROM loader pads.

#include <cstring>

#include "runtime/rtl_io.h"
#include "support/doubles/doubles_internal.h"

static constexpr size_t kRomTail = 16;

static std::vector<uint8_t> s_image;  // image + tail
static size_t s_size;
static bool s_hirom;
static DblRomPtrFn s_fn;
alignas(16) static uint8_t s_zero_page[256];

void dbl_rom_load(const std::vector<uint8_t> &image, bool hirom) {
  s_size = image.size();
  s_hirom = hirom;
  s_image = image;
  for (size_t i = 0; s_size && i < kRomTail; i++) s_image.push_back(image[i % s_size]);
}

void dbl_set_rom_ptr_fn(DblRomPtrFn fn) { s_fn = fn; }

__attribute__((weak)) uint8_t *RomPtr(uint32_t addr24) {
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t addr = (uint16_t)addr24;
  dbl_record(DoubleCall::kRomPtr, bank, addr, 0);
  if (s_fn) {
    uint8_t *p = s_fn(addr24);
    if (p) return p;
  }
  if (!s_size) return s_zero_page;
  size_t off = s_hirom ? ((size_t)(bank & 0x3F) << 16 | addr)
                       : ((size_t)(bank & 0x7F) << 15 | (addr & 0x7FFF));
  return s_image.data() + off % s_size;
}

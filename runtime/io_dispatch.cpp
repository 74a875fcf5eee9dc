// The register dispatcher behind the guest bus accessors (the I/O window of
// banks $00-$3F/$80-$BF, offsets $2000-$5FFF), the guest-pointer resolvers
// of generated code, and the simplified per-line HDMA of the generic frame
// driver.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/env_switches.h"
#include "platform/platform.h"
#include "runtime/apu_pacing.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/rtl_io.h"
#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/cart.h"
#include "snes/coproc.h"
#include "snes/dma.h"
#include "snes/msu1.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

static uint8_t s_offrails_met = 0;

int rtl_offrails_met() { return s_offrails_met; }
void rtl_offrails_reset() { s_offrails_met = 0; }

static RtlApuWriteFilter s_apu_write_filter;

void rtl_set_apu_write_filter(RtlApuWriteFilter filter) { s_apu_write_filter = filter; }

// What an off-rails request gets when no ROM image is loaded: a 16-bit (or
// longer) read through it stays inside zeroes.
alignas(16) static uint8_t s_zero_page[0x10010];

static inline Cart *live_cart() { return g_snes ? g_snes->cart : nullptr; }

static inline bool in_range(uint16_t a, uint16_t lo, uint16_t hi) {
  return (uint16_t)(a - lo) <= (uint16_t)(hi - lo);
}

// ---- Reads ----

uint8_t ReadRegOpenBus(uint16_t addr, uint8_t open_bus) {
  Snes *snes = g_snes;
  Cart *cart = snes ? snes->cart : nullptr;
  if (cart && cart->type == kCartSa1 && cart->sa1 &&
      (in_range(addr, 0x2200, 0x23FF) || in_range(addr, 0x3000, 0x37FF))) {
    cart_sync_coprocessors(cart, g_cpu.master_clock);
    return sa1_cpu_read(cart->sa1, 0, addr, open_bus);
  }
  if (addr < 0x2100) {
    if (addr <= 0x2007) return msu1_enabled() ? msu1_read(addr) : open_bus;
    return open_bus;
  }
  if (addr < 0x2140) {
    if (!snes) return open_bus;
    // The H/V counter latch needs the beam where the CPU is.
    if (addr == 0x2137) snes_sync_master_clock(snes, g_cpu.master_clock);
    return ppu_read(snes->ppu, (uint8_t)addr);
  }
  if (addr < 0x2180) return snes ? snes_read(snes, addr) : open_bus;
  if (addr == 0x2180) return snes ? snes_readBBus(snes, 0x80) : open_bus;
  if (in_range(addr, 0x3000, 0x32FF)) {
    if (cart && cart->type == kCartSuperFx) {
      cart_sync_coprocessors(cart, g_cpu.master_clock);
      return cart_read(cart, 0, addr);
    }
    return open_bus;
  }
  if (addr == 0x4016 || addr == 0x4017) return snes ? snes_readReg(snes, addr) : open_bus;
  if (in_range(addr, 0x4200, 0x421F)) return snes ? recomp_read_internal_reg(addr) : open_bus;
  if (in_range(addr, 0x4300, 0x437F)) return snes ? dma_read(snes->dma, addr) : open_bus;
  if (in_range(addr, 0x4800, 0x4807) && cart && cart->type == kCartSdd1) {
    cart_sync_coprocessors(cart, g_cpu.master_clock);
    return cart_read(cart, 0, addr);
  }
  return open_bus;
}

uint8_t ReadReg(uint16_t addr) { return ReadRegOpenBus(addr, g_cpu.open_bus); }

uint16_t ReadRegWord(uint16_t addr) {
  Snes *snes = g_snes;
  if (addr >= 0x2140 && addr < 0x2180 && snes && snes->apu) {
    RtlApuLock();
    rtl_sync_apu_to_cpu_locked();
    uint8_t lo = snes->apu->portToCpu[addr & 3];
    uint8_t hi = snes->apu->portToCpu[(addr + 1) & 3];
    RtlApuUnlock();
    lo = rtl_apu_port_observers_read(addr, lo);
    hi = rtl_apu_port_observers_read((uint16_t)(addr + 1), hi);
    g_cpu.open_bus = hi;
    return (uint16_t)(hi << 8 | lo);
  }
  uint8_t lo = ReadRegOpenBus(addr, g_cpu.open_bus);
  g_cpu.open_bus = lo;
  uint8_t hi = ReadRegOpenBus((uint16_t)(addr + 1), lo);
  g_cpu.open_bus = hi;
  return (uint16_t)(hi << 8 | lo);
}

// ---- Writes ----

void WriteReg(uint16_t addr, uint8_t value) {
  Snes *snes = g_snes;
  if (snes) snes_sync_master_clock(snes, g_cpu.master_clock);
  // The internal registers first: the interpreter's stores to the
  // multiplier and divider are the most frequent, and the range lies outside
  // every window tested below.
  if (in_range(addr, 0x4200, 0x421F)) {
    cpu_internal_reg_store(snes, addr, value);
    return;
  }
  Cart *cart = snes ? snes->cart : nullptr;
  if (cart && cart->type == kCartSa1 && cart->sa1 &&
      (in_range(addr, 0x2200, 0x23FF) || in_range(addr, 0x3000, 0x37FF))) {
    cart_sync_coprocessors(cart, g_cpu.master_clock);
    cart_write(cart, 0, addr, value);
    return;
  }
  if (addr < 0x2100) {
    if (addr <= 0x2007 && msu1_enabled()) msu1_write(addr, value);
    return;
  }
  if (addr < 0x2140) {
    if (snes) ppu_write(snes->ppu, (uint8_t)addr, value);
    return;
  }
  if (addr < 0x2180) {
    if (s_apu_write_filter && s_apu_write_filter(addr, value)) return;
    RtlApuWrite(addr, value);
    return;
  }
  if (addr <= 0x2183) {
    if (snes) snes_writeBBus(snes, (uint8_t)addr, value);
    return;
  }
  if (in_range(addr, 0x3000, 0x32FF)) {
    if (cart && cart->type == kCartSuperFx) {
      cart_sync_coprocessors(cart, g_cpu.master_clock);
      cart_write(cart, 0, addr, value);
    }
    return;
  }
  if (in_range(addr, 0x4300, 0x437F)) {
    if (snes) dma_write(snes->dma, addr, value);
    return;
  }
  if (in_range(addr, 0x4800, 0x4807) && cart && cart->type == kCartSdd1) {
    cart_sync_coprocessors(cart, g_cpu.master_clock);
    cart_write(cart, 0, addr, value);
  }
}

void WriteRegWord(uint16_t addr, uint16_t value) {
  uint8_t lo = (uint8_t)value, hi = (uint8_t)(value >> 8);
  if (addr == 0x2118 && g_snes) {
    Ppu *p = g_snes->ppu;
    // One word store is what the two byte writes amount to only when the
    // address steps after the high byte and is not remapped; otherwise the
    // high byte lands at the stepped (or remapped) address, as on the
    // console, so the bytes go through the ports.
    if (p->vramIncOnHigh && (p->vramRemap & 3) == 0) {
      uint16_t w = p->vramAddr & 0x7FFF;
      p->vram[w] = value;
      p->vramWriteCount++;
      ppu_text_xlate_on_vram_write();
      WsShadowOnVramWrite(w, value);
      p->vramAddr = (uint16_t)(p->vramAddr + p->vramStep);
      return;
    }
  }
  if (addr >= 0x2140 && addr < 0x2180) {
    WriteReg((uint16_t)(addr + 1), hi);
    WriteReg(addr, lo);
    return;
  }
  WriteReg(addr, lo);
  WriteReg((uint16_t)(addr + 1), hi);
}

// ---- Guest pointers ----

static uint8_t *offrails(uint32_t addr24) {
  if (!s_offrails_met) {
    if (env_switch_on(kEnvOffrailsStderr)) {
      const char *func = g_native_call.g_last_recomp_func;
      if (!func || !func[0] || strcmp(func, "(none)") == 0) func = "<none>";
      fprintf(stderr, "[off-rails-romptr] addr=$%06X PB=$%02X DB=$%02X S=$%04X func=%s interp=$%06X\n",
              addr24 & 0xFFFFFF, g_cpu.PB, g_cpu.DB, g_cpu.S, func, g_interp_bridge.g_interp_wlog_pc24 & 0xFFFFFF);
    }
    s_offrails_met = 1;
  }
  // The live cartridge's image, not g_rom, which outlives a replaced machine.
  Cart *cart = live_cart();
  if (cart && cart->rom && cart->romSize) return cart->rom;
  return s_zero_page;
}

// Cartridge mapping of a non-work-RAM address (Cx4 RAM first on Cx4
// boards); null when nothing maps.
static uint8_t *cart_pointer(Cart *cart, uint8_t bank, uint16_t off) {
  if (!cart) return nullptr;
  if (cart->type == kCartCx4 && off >= 0x6000 && off <= 0x7FFF && !(bank & 0x40)) {
    uint8_t *p = cx4_ram_ptr(cart->cx4, off);
    if (p) return p;
  }
  return cart_getRomPtr(cart, bank, off);
}

uint8_t *RomPtr(uint32_t addr24) {
  addr24 &= 0xFFFFFF;
  uint8_t bank = (uint8_t)(addr24 >> 16);
  // Work RAM is not cartridge space: its own byte is the answer.
  if (bank == 0x7E || bank == 0x7F) return g_ram + (addr24 & 0x1FFFF);
  uint8_t *p = cart_pointer(live_cart(), bank, (uint16_t)addr24);
  return p ? p : offrails(addr24);
}

uint8_t *GuestPtr(uint32_t addr24) {
  addr24 &= 0xFFFFFF;
  // The low-RAM window mirrors the first 8 KiB of bank $7E.
  if (!(addr24 & 0x400000) && (addr24 & 0xFFFF) < 0x2000) return g_ram + (addr24 & 0x1FFF);
  return RomPtr(addr24);
}

uint8_t *IndirPtr_Slow(const uint8_t *p, uint16_t offset) {
  return GuestPtr(((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16) + offset);
}

const uint8_t *GuestBufferEnd(const uint8_t *p) {
  uintptr_t x = (uintptr_t)p;
  uintptr_t ram = (uintptr_t)g_ram;
  if (x >= ram && x < ram + sizeof g_ram) return g_ram + sizeof g_ram;
  Cart *cart = live_cart();
  if (!cart || !cart->rom) return nullptr;
  uintptr_t rom = (uintptr_t)cart->rom;
  return x >= rom && x < rom + cart->romSize ? cart->rom + cart->romSize : nullptr;
}

void *MemCpy(void *dst, const void *src, int32_t length) {
  if (length > 0) memmove(dst, src, (size_t)length);
  return dst;
}

void Unreachable() {
  printf("Unreachable!\n");
  g_ram[sizeof g_ram - 1] = 1;
}

// ---- Simplified HDMA ----

static const uint8_t kSimpleHdmaLength[8] = {1, 2, 2, 4, 4, 4, 2, 4};
static const uint8_t kSimpleHdmaOffsets[8][4] = {
    {0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 1},
    {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
};

// Inside work RAM or the loaded ROM image.
static bool hdma_readable(const uint8_t *b) { return GuestBufferEnd(b) != nullptr; }

void SimpleHdma_Init(SimpleHdma *s, const DmaChannel *ch) {
  if (g_snes) snes_set_hdma_beam_enabled(g_snes, false);
  if (!ch->hdmaEnabled) {
    s->table = nullptr;
    return;
  }
  s->table = GuestPtr((uint32_t)ch->srcBank << 16 | ch->aAdr);
  s->indirect = nullptr;
  s->line_counter = 0;
  s->mode = (uint8_t)((ch->indirectMode ? 0x40 : 0) | (ch->mode & 7));
  s->target = ch->bAdr;
  s->indirect_bank = ch->indirectBank;
}

void SimpleHdma_DoLine(SimpleHdma *s) {
  if (!s->table) return;
  if (s->line_counter & 0x7F) {
    if (!(s->line_counter & 0x80)) {
      s->line_counter--;
      return;
    }
  } else {
    if (!hdma_readable(s->table)) {
      s->table = nullptr;
      return;
    }
    s->line_counter = *s->table++;
    if (s->line_counter == 0) {
      s->table = nullptr;
      return;
    }
    if (s->mode & 0x40) {
      if (!hdma_readable(s->table) || !hdma_readable(s->table + 1)) {
        s->table = nullptr;
        return;
      }
      uint16_t a = (uint16_t)(s->table[0] | s->table[1] << 8);
      s->table += 2;
      s->indirect = GuestPtr((uint32_t)s->indirect_bank << 16 | a);
    }
  }
  const int mode = s->mode & 7;
  Ppu *ppu = g_snes ? g_snes->ppu : nullptr;
  for (int i = 0; i < kSimpleHdmaLength[mode]; i++) {
    const uint8_t **src = (s->mode & 0x40) ? &s->indirect : &s->table;
    if (!hdma_readable(*src)) {
      s->table = nullptr;
      break;
    }
    uint8_t v = *(*src)++;
    if (ppu) {
      g_ppu_wlog_src = kPpuSrcHdma;
      ppu_write(ppu, (uint8_t)(s->target + kSimpleHdmaOffsets[mode][i]), v);
      g_ppu_wlog_src = kPpuSrcCpu;
    }
  }
  s->line_counter--;
}

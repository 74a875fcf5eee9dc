// The DMA unit: general DMA inside the register write, HDMA one line at a time.
//
// A general DMA looks at its B-bus pattern once per transfer: a straight
// stretch of work RAM or plain-board ROM goes to the PPU's data-port run
// (ppu_dma_data_port_run: OAM, VRAM, CGRAM; with only the text translation
// hook listening, which just marks VRAM changed, the run tells it once) or
// the work-RAM port's (snes_wmdata_run), B-bus registers whose read changes
// nothing are read once, and every other byte takes the bus path. An HDMA
// unit read from straight work RAM or plain-board ROM to the PPU's ports
// $2100-$213F goes to ppu_write without the bus path, and the ROM page the
// source lookup found is kept while the board's type, image and sizes stay.
// The general DMA's clock (host time and bytes) is kept only
// while a benchmark switches it on. The A bus does not reach the B-bus
// registers, the unit's own or the two start registers (a_bus_reaches).
#include "snes/dma.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/env_switches.h"
#include "platform/platform.h"
#include "platform/record_fields.h"
#include "platform/state_stream.h"
#include "snes/cart.h"
#include "snes/coproc.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

// Published SNES DMA transfer patterns.
const uint8_t bAdrOffsets[8][4] = {
    {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
    {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
};
const uint32_t transferLength[8] = {1, 2, 2, 4, 4, 4, 2, 4};
const uint8_t bytesPerUnit[8] = {1, 2, 2, 4, 4, 4, 2, 4};

int32_t g_dma_hdma_midframe_inert = 0;
static DmaVramNotifyHook s_vram_notify_hook = nullptr;
static DmaClock s_dma_clock;

const DmaClock &dma_clock() { return s_dma_clock; }

void dma_clock_restart(bool on) { s_dma_clock = {on, 0, 0}; }

static int s_cfg_lines[3];
static int s_sdd1_arm_lines;
static int s_ch_lines;
static int s_sdd1_byte_lines;
static int s_cgram_lines;
static bool s_offmap_reported;

// "TARVEX_DMA_DEBUG": on when set to anything.
static inline bool debug_on() { return env_switch_on(kEnvDmaDebug); }

void dma_diagnostics_reset() {
  memset(s_cfg_lines, 0, sizeof(s_cfg_lines));
  s_sdd1_arm_lines = s_ch_lines = s_sdd1_byte_lines = s_cgram_lines = 0;
  s_offmap_reported = false;
}

static inline Cart *dma_cart(const Dma *dma) {
  return dma->snes ? dma->snes->cart : nullptr;
}

static inline Sdd1 *dma_sdd1(const Dma *dma) {
  Cart *cart = dma_cart(dma);
  return cart && cart->type == kCartSdd1 ? cart->sdd1 : nullptr;
}

Dma *dma_init(Snes *snes) {
  Dma *dma = (Dma *)calloc(1, sizeof(Dma));
  if (dma) dma->snes = snes;
  return dma;
}

void dma_free(Dma *dma) {
  free(dma);
}

void dma_reset(Dma *dma) {
  RecordReset op;
  dma_fields(*dma, op);
  dma->hdmaPendingInit = 0;
}

uint8_t dma_read(Dma *dma, uint16_t addr) {
  const DmaChannel &ch = dma->channels[(addr >> 4) & 7];
  switch (addr & 0xF) {
    case 0x0:
      return (uint8_t)(ch.mode | ch.fixed << 3 | ch.dec << 4 | ch.bit5 << 5 | ch.indirectMode << 6 | ch.fromB << 7);
    case 0x1: return ch.bAdr;
    case 0x2: return (uint8_t)ch.aAdr;
    case 0x3: return (uint8_t)(ch.aAdr >> 8);
    case 0x4: return ch.srcBank;
    case 0x5: return (uint8_t)ch.size;
    case 0x6: return (uint8_t)(ch.size >> 8);
    case 0x7: return ch.indirectBank;
    case 0x8: return (uint8_t)ch.tableAddress;
    case 0x9: return (uint8_t)(ch.tableAddress >> 8);
    case 0xA: return ch.lineCounter;
    case 0xB:
    case 0xF: return ch.spareByte;
    default: return 0;
  }
}

void dma_write(Dma *dma, uint16_t addr, uint8_t v) {
  const int c = (addr >> 4) & 7;
  const int reg = addr & 0xF;
  DmaChannel &ch = dma->channels[c];
  const uint8_t old_bank = ch.srcBank;
  switch (reg) {
    case 0x0:
      ch.mode = v & 7;
      ch.fixed = (v >> 3) & 1;
      ch.dec = (v >> 4) & 1;
      ch.bit5 = (v >> 5) & 1;
      ch.indirectMode = (v >> 6) & 1;
      ch.fromB = (v >> 7) & 1;
      break;
    case 0x1: ch.bAdr = v; break;
    case 0x2: ch.aAdr = (uint16_t)((ch.aAdr & 0xFF00) | v); break;
    case 0x3: ch.aAdr = (uint16_t)((ch.aAdr & 0x00FF) | v << 8); break;
    case 0x4: ch.srcBank = v; break;
    case 0x5: ch.size = (uint16_t)((ch.size & 0xFF00) | v); break;
    case 0x6: ch.size = (uint16_t)((ch.size & 0x00FF) | v << 8); break;
    case 0x7: ch.indirectBank = v; break;
    case 0x8: ch.tableAddress = (uint16_t)((ch.tableAddress & 0xFF00) | v); break;
    case 0x9: ch.tableAddress = (uint16_t)((ch.tableAddress & 0x00FF) | v << 8); break;
    case 0xA: ch.lineCounter = v; break;
    case 0xB:
    case 0xF: ch.spareByte = v; break;
    default: break;
  }
  if (!debug_on()) return;
  if (reg == 0x2 && s_cfg_lines[0] < 40) {
    s_cfg_lines[0]++;
    fprintf(stderr, "[DMA_CFG] ch%d $43%01X(aAdr_lo)=$%02X -> aAdr=$%04X\n", c, 2, v, ch.aAdr);
  } else if (reg == 0x3 && s_cfg_lines[1] < 40) {
    s_cfg_lines[1]++;
    fprintf(stderr, "[DMA_CFG] ch%d $43%01X(aAdr_hi)=$%02X -> aAdr=$%04X\n", c, 3, v, ch.aAdr);
  } else if (reg == 0x4 && s_cfg_lines[2] < 40) {
    s_cfg_lines[2]++;
    fprintf(stderr, "[DMA_CFG] ch%d $43%01X(bank)=$%02X (was $%02X) src=$%02X:%04X\n", c, 4, v, old_bank, v,
            ch.aAdr);
  }
}

int dma_source_is_offmap(uint8_t cart_type, int from_b, uint8_t bank, uint16_t addr) {
  return (cart_type == kCartLoRom || cart_type == kCartDsp1) && from_b == 0 && bank >= 0x80 && addr < 0x8000;
}

void dma_startDma(Dma *dma, uint8_t v, bool hdma) {
  if (hdma) {
    for (int n = 0; n < 8; n++) {
      DmaChannel &ch = dma->channels[n];
      if (v & (1 << n)) {
        if (!ch.hdmaEnabled) dma->hdmaPendingInit |= (uint8_t)(1 << n);
        ch.hdmaEnabled = 1;
      } else {
        dma->hdmaPendingInit &= (uint8_t)~(1 << n);
        ch.hdmaEnabled = 0;
      }
    }
    return;
  }
  Cart *cart = dma_cart(dma);
  const uint8_t type = cart ? cart->type : (uint8_t)kCartNone;
  if (!s_offmap_reported && (type == kCartLoRom || type == kCartDsp1)) {
    for (int n = 0; n < 8; n++) {
      const DmaChannel &ch = dma->channels[n];
      if ((v & (1 << n)) && dma_source_is_offmap(type, ch.fromB, ch.srcBank, ch.aAdr)) {
        fprintf(stderr, "[dma] channel %d armed from $%02X:%04X, which is not ROM on this cartridge (%u bytes to $21%02X)\n",
                n, ch.srcBank, ch.aAdr, (unsigned)ch.size, ch.bAdr);
        s_offmap_reported = true;
        break;
      }
    }
  }
  for (int n = 0; n < 8; n++) dma->channels[n].dmaArmed = (v >> n) & 1;
  dma->busy = v != 0;
  if (dma->busy) dma->waitCounter += 16;
  if (type == kCartSdd1 && debug_on() && s_sdd1_arm_lines < 20) {
    Sdd1 *chip = cart->sdd1;
    uint8_t r0 = chip ? sdd1_read(chip, 0x4800) : 0;
    uint8_t r1 = chip ? sdd1_read(chip, 0x4801) : 0;
    s_sdd1_arm_lines++;
    for (int n = 0; n < 8; n++) {
      const DmaChannel &ch = dma->channels[n];
      if (!ch.dmaArmed) continue;
      fprintf(stderr, "[DMA_SDD1_ARM] ch%d mode=%d bAdr=$%02X src=%02X:%04X size=$%04X r4800=$%02X r4801=$%02X\n", n,
              ch.mode, ch.bAdr, ch.srcBank, ch.aAdr, ch.size, r0, r1);
    }
  }
  if (Sdd1 *chip = dma_sdd1(dma)) {
    for (int n = 0; n < 8; n++) {
      const DmaChannel &ch = dma->channels[n];
      if (ch.dmaArmed && !ch.fromB && ch.srcBank >= 0xC0)
        sdd1_dma_init(chip, n, (uint32_t)ch.srcBank << 16 | ch.aAdr, ch.size);
    }
  }
  Ppu *ppu = dma->snes ? dma->snes->ppu : nullptr;
  if (v && ppu) {
    for (int n = 0; n < 8; n++) {
      const DmaChannel &ch = dma->channels[n];
      if (!ch.dmaArmed) continue;
      if ((ch.bAdr == 0x18 || ch.bAdr == 0x19) && s_vram_notify_hook)
        s_vram_notify_hook(ch.srcBank, ch.aAdr, ppu->vramAddr, ch.size);
      if (debug_on() && s_ch_lines < 50 &&
          (ch.bAdr == 0x18 || ch.bAdr == 0x19 || ch.bAdr == 0x21 || ch.bAdr == 0x22)) {
        s_ch_lines++;
        fprintf(stderr, "[DMA_CH%d] mode=%d bAdr=$%02X src=%02X:%04X size=$%04X vmadd=$%04X fixed=%d dec=%d fromB=%d\n",
                n, ch.mode, ch.bAdr, ch.srcBank, ch.aAdr, ch.size, ppu->vramAddr, ch.fixed, ch.dec, ch.fromB);
      }
    }
  }
}

// Whether the unit reaches bank:a over the A bus. The B-bus registers
// ($2100-$21FF) answer only on the B bus, and the unit's own registers
// ($4300-$437F) and the two start registers ($420B, $420C) not at all: a
// read there is open bus, the machine's open-bus byte (0 where none is
// kept), and a write does nothing. So no transfer can rewrite its own count
// or start another. HDMA's table and indirect reads follow the same rule.
static inline bool a_bus_reaches(uint8_t bank, uint16_t a) {
  if (bank & 0x40) return true;
  return (a & 0xFF00) != 0x2100 && (uint16_t)(a - 0x4300) >= 0x80 && a != 0x420B && a != 0x420C;
}

static inline uint8_t a_bus_read(Snes *snes, uint8_t bank, uint16_t a) {
  return a_bus_reaches(bank, a) ? snes_read(snes, (uint32_t)bank << 16 | a) : snes_open_bus_byte();
}

void dma_transferByte(Dma *dma, uint16_t aAdr, uint8_t aBank, uint8_t bAdr, int channel) {
  Snes *snes = dma->snes;
  uint8_t v;
  Sdd1 *chip = dma_sdd1(dma);
  if (chip && sdd1_dma_active(chip, channel)) {
    v = sdd1_dma_get_byte(chip, channel);
    if (debug_on() && s_sdd1_byte_lines < 30) {
      s_sdd1_byte_lines++;
      fprintf(stderr, "[SDD1_DMA] ch%d bAdr=$%02X val=$%02X\n", channel, bAdr, v);
    }
  } else {
    const uint32_t full = (uint32_t)aBank << 16 | aAdr;
    v = a_bus_read(snes, aBank, aAdr);
    if ((bAdr == 0x21 || bAdr == 0x22) && debug_on() && s_cgram_lines < 30) {
      s_cgram_lines++;
      fprintf(stderr, "[DMA_CGRAM] ch%d bAdr=$%02X val=$%02X src=%02X:%04X fullAddr=%06X\n", channel, bAdr, v, aBank,
              aAdr, full);
    }
  }
  snes_writeBBus(snes, bAdr, v);
}

// The next byte of channel c's general transfer; the channel drops out once
// its count runs out.
static inline void move_byte(Dma *dma, int c) {
  DmaChannel &ch = dma->channels[c];
  g_ppu_wlog_src = kPpuSrcDma;
  const uint8_t b = (uint8_t)(ch.bAdr + bAdrOffsets[ch.mode & 7][ch.unitIndex & 3]);
  ch.unitIndex++;
  if (ch.fromB) {
    uint8_t v = snes_readBBus(dma->snes, b);
    if (a_bus_reaches(ch.srcBank, ch.aAdr)) snes_write(dma->snes, (uint32_t)ch.srcBank << 16 | ch.aAdr, v);
  } else {
    dma_transferByte(dma, ch.aAdr, ch.srcBank, b, c);
  }
  g_ppu_wlog_src = kPpuSrcCpu;
  ch.unitIndex &= 3;
  if (!ch.fixed) ch.aAdr = (uint16_t)(ch.dec ? ch.aAdr - 1 : ch.aAdr + 1);
  ch.size--;
  if (ch.size == 0) {
    ch.unitIndex = 0;
    ch.dmaArmed = 0;
  }
}

// The step of a general transfer; busy is the caller's. With no wait left it
// moves the first armed channel's next byte, or drops busy when none is
// armed.
static void dma_step(Dma *dma) {
  if (dma->waitCounter != 0) {
    dma->waitCounter = dma->waitCounter >= 2 ? dma->waitCounter - 2 : 0;
    return;
  }
  int c = 0;
  while (c < 8 && !dma->channels[c].dmaArmed) c++;
  if (c == 8) {
    dma->busy = 0;
    return;
  }
  move_byte(dma, c);
  dma->waitCounter = dma->channels[c].dmaArmed ? 6 : 14;
}

// Whether a transfer byte's A-bus address is plain memory to the DMA unit:
// anything but the registers of an I/O bank ($2000-$7FFF), among them the
// DMA unit's own and MDMAEN.
static inline bool a_bus_plain(uint8_t bank, uint16_t a) {
  return (bank & 0x40) != 0 || a < 0x2000 || a >= 0x8000;
}

// Whether snes_write at bank:a does nothing at all: outside work RAM and the
// I/O area it only offers the byte to the cartridge.
static inline bool write_ignored(const Snes *snes, uint8_t bank, uint16_t a) {
  if ((uint8_t)(bank - 0x7E) < 2 || ((bank & 0x40) == 0 && a < 0x8000)) return false;
  return !cart_write_reaches(snes->cart, bank, a);
}

// Whether reading B-bus address b changes nothing and so gives the same
// byte every time while a transfer runs: the PPU's write-only registers and
// the multiplication result ($2100-$2136), and nothing at all above the
// work-RAM port. Every other port moves a latch, an address or the APU.
static inline bool b_read_pure(uint8_t b) {
  return b <= 0x36 || b >= 0x81;
}

// What a channel's B-bus pattern writes: only the PPU's data ports, only the
// work-RAM port, or anything else (byte by byte).
enum PortRun : uint8_t { kPortRunNone, kPortRunPpu, kPortRunWmdata };

static PortRun port_run_kind(const uint8_t regs[4]) {
  bool ppu = true, wmdata = true;
  for (int i = 0; i < 4; i++) {
    ppu = ppu && ppu_is_dma_data_port(regs[i]);
    wmdata = wmdata && regs[i] == 0x80;
  }
  return ppu ? kPortRunPpu : wmdata ? kPortRunWmdata : kPortRunNone;
}

// The last ROM page source_stretch looked up and what the lookup rests on:
// on a board without chips a page maps by the board's type and its ROM and
// save-RAM sizes alone, so while those and the image stay, the page found
// stands (null: not straight ROM).
struct RomPageMemo {
  const Cart *cart;
  const uint8_t *rom;
  uint32_t rom_size, sram_size;
  CartType type;
  uint16_t bank_page;  // bank << 8 | address >> 8
  bool valid;
  const uint8_t *page;
};
static RomPageMemo s_rom_page;

// Where the A bus reads bank:a, and the bytes after it in the channel's
// direction (dir 1 up, -1 down, 0 fixed), straight from memory: work RAM,
// or ROM on a board without chips. Gives the pointer to bank:a and how many
// bytes from it lie in one straight stretch of that memory (65536 for a
// fixed address), or 0 when bank:a is not such memory.
static uint32_t source_stretch(Snes *snes, uint8_t bank, uint16_t a, int dir, const uint8_t **out) {
  const uint32_t fixed = 0x10000;
  if ((uint8_t)(bank - 0x7E) < 2) {
    *out = snes->wram + ((uint32_t)(bank - 0x7E) << 16 | a);
    return dir > 0 ? 0x10000u - a : dir < 0 ? a + 1u : fixed;
  }
  if ((bank & 0x40) == 0 && a < 0x8000) {
    if (a >= 0x2000) return 0;
    *out = snes->wram + a;
    return dir > 0 ? 0x2000u - a : dir < 0 ? a + 1u : fixed;
  }
  Cart *cart = snes->cart;
  if (!cart || (cart->type != kCartLoRom && cart->type != kCartHiRom)) return 0;
  // Both boards map ROM in pieces of 32 KiB or more: a 256-byte page whose
  // ends are 255 bytes apart in the image is straight throughout. The
  // save-RAM windows cover whole pages, and the ROM pointer is null there.
  RomPageMemo &m = s_rom_page;
  const uint16_t bank_page = (uint16_t)(bank << 8 | a >> 8);
  if (!m.valid || m.bank_page != bank_page || m.cart != cart || m.rom != cart->rom || m.rom_size != cart->romSize ||
      m.sram_size != cart->sramSize || m.type != cart->type) {
    const uint8_t *page = cart_getRomPtr(cart, bank, (uint16_t)(a & 0xFF00));
    if (page && cart_getRomPtr(cart, bank, (uint16_t)(a | 0xFF)) != page + 0xFF) page = nullptr;
    m = {cart, cart->rom, cart->romSize, cart->sramSize, cart->type, bank_page, true, page};
  }
  if (!m.page) return 0;
  *out = m.page + (a & 0xFF);
  return dir > 0 ? 0x100u - (a & 0xFF) : dir < 0 ? (a & 0xFF) + 1u : fixed;
}

// Channel c's bytes while their A-bus addresses stay plain memory: what
// move_byte does byte by byte, with the channel's registers in locals, as
// nothing those bytes reach reads or writes them. Bytes at the registers,
// from the S-DD1 or under the DMA debug switch go through move_byte. From
// work RAM or ROM to the PPU's data ports or the work-RAM port, a straight
// stretch of the source goes to the port's own run; from B-bus registers that
// read the same byte every time, a fixed A-bus address writes only the last.
static void run_channel(Dma *dma, int c) {
  DmaChannel &ch = dma->channels[c];
  Snes *snes = dma->snes;
  const bool plain_source = ch.fromB || (!dma_sdd1(dma) && !debug_on());
  while (ch.dmaArmed) {
    const uint8_t bank = ch.srcBank;
    if (!plain_source || !a_bus_plain(bank, ch.aAdr)) {
      move_byte(dma, c);
      continue;
    }
    const uint8_t *offsets = bAdrOffsets[ch.mode & 7];
    const uint8_t b_adr = ch.bAdr;
    const int dir = ch.fixed ? 0 : ch.dec ? -1 : 1;
    const uint16_t step = (uint16_t)dir;
    uint8_t regs[4];
    bool pure = true;
    for (int i = 0; i < 4; i++) {
      regs[i] = (uint8_t)(b_adr + offsets[i]);
      pure = pure && b_read_pure(regs[i]);
    }
    uint16_t a = ch.aAdr;
    uint32_t left = ch.size ? ch.size : 0x10000u;
    uint8_t unit = ch.unitIndex;
    // Nothing a byte reaches sets the write-log source tag, so one store
    // covers the run.
    g_ppu_wlog_src = kPpuSrcDma;
    uint8_t pure_value[4] = {};
    if (ch.fromB && pure)
      for (int i = 0; i < 4; i++) pure_value[i] = snes_readBBus(snes, regs[i]);
    if (uint8_t *wram = ch.fromB ? snes_wramBankForPlainWrites(snes, bank) : nullptr) {
      // Into work RAM that nothing else watches: the store alone, and the
      // address stays in its bank, which is plain memory throughout.
      if (pure && dir == 0) {
        wram[a] = pure_value[(unit + left - 1) & 3];
        unit = (uint8_t)((unit + left) & 3);
        left = 0;
      }
      for (; left != 0; left--) {
        const uint8_t b = regs[unit & 3];
        unit = (uint8_t)((unit + 1) & 3);
        const uint8_t v = snes_readBBus(snes, b);
        wram[a] = v;
        a = (uint16_t)(a + step);
      }
    } else if (ch.fromB) {
      if (pure && dir == 0 && write_ignored(snes, bank, a)) {
        unit = (uint8_t)((unit + left) & 3);
        left = 0;
      }
      while (left != 0) {
        const uint8_t u = unit & 3;
        unit = (uint8_t)((unit + 1) & 3);
        const uint8_t v = pure ? pure_value[u] : snes_readBBus(snes, regs[u]);
        if (!write_ignored(snes, bank, a)) snes_write(snes, (uint32_t)bank << 16 | a, v);
        a = (uint16_t)(a + step);
        if (--left == 0 || !a_bus_plain(bank, a)) break;
      }
    } else {
      const PortRun kind = port_run_kind(regs);
      do {
        const uint8_t *src = nullptr;
        uint32_t n = kind == kPortRunNone ? 0 : source_stretch(snes, bank, a, dir, &src);
        if (n != 0) {
          if (n > left) n = left;
          if (kind == kPortRunPpu)
            ppu_dma_data_port_run(snes->ppu, regs, unit, src, dir, n);
          else
            snes_wmdata_run(snes, src, dir, n);
          unit = (uint8_t)((unit + n) & 3);
          a = (uint16_t)(dir > 0 ? a + n : dir < 0 ? a - n : a);
          left -= n;
        } else {
          const uint8_t b = regs[unit & 3];
          unit = (uint8_t)((unit + 1) & 3);
          snes_writeBBus(snes, b, snes_read(snes, (uint32_t)bank << 16 | a));
          a = (uint16_t)(a + step);
          left--;
        }
      } while (left != 0 && a_bus_plain(bank, a));
    }
    g_ppu_wlog_src = kPpuSrcCpu;
    ch.aAdr = a;
    ch.size = (uint16_t)left;
    ch.unitIndex = unit;
    if (left == 0) {
      ch.unitIndex = 0;
      ch.dmaArmed = 0;
    }
  }
}

static void run_channels(Dma *dma) {
  // The steps that count the wait down touch nothing but the counter, and it
  // reaches 0 before every byte and before busy drops, so only the bytes
  // need moving. No byte arms a channel (the transfer cannot start another),
  // so the first armed channel runs to its end before the next one starts.
  for (int c = 0; c < 8; c++) run_channel(dma, c);
  dma->waitCounter = 0;
  dma->busy = 0;
}

void dma_run(Dma *dma) {
  if (!dma->busy) return;
  if (!s_dma_clock.on) {
    run_channels(dma);
    return;
  }
  for (const DmaChannel &ch : dma->channels)
    if (ch.dmaArmed) s_dma_clock.bytes += ch.size ? ch.size : 0x10000u;
  const uint64_t t0 = platform_now_ns();
  run_channels(dma);
  s_dma_clock.ns += platform_now_ns() - t0;
}

bool dma_cycle(Dma *dma) {
  if (!dma->busy) return false;
  dma_step(dma);
  return true;
}

void dma_doDma(Dma *dma) {
  dma_step(dma);
}

void dma_hdmaLoadDescriptor(Dma *dma, int c) {
  DmaChannel &ch = dma->channels[c & 7];
  Snes *snes = dma->snes;
  ch.lineCounter = a_bus_read(snes, ch.srcBank, ch.tableAddress);
  ch.tableAddress++;
  ch.hdmaTerminated = ch.lineCounter == 0;
  if (ch.indirectMode && ch.lineCounter != 0) {
    uint8_t lo = a_bus_read(snes, ch.srcBank, ch.tableAddress);
    ch.tableAddress++;
    uint8_t hi = a_bus_read(snes, ch.srcBank, ch.tableAddress);
    ch.tableAddress++;
    ch.size = (uint16_t)(lo | hi << 8);
  }
  ch.hdmaDoTransfer = !ch.hdmaTerminated;
}

static void hdma_first_entry(Dma *dma, int c) {
  DmaChannel &ch = dma->channels[c];
  ch.tableAddress = ch.aAdr;
  dma_hdmaLoadDescriptor(dma, c);
  ch.unitIndex = 0;
}

void dma_initHdma(Dma *dma) {
  for (int c = 0; c < 8; c++) {
    DmaChannel &ch = dma->channels[c];
    if (ch.hdmaEnabled) {
      dma->hdmaPendingInit &= (uint8_t)~(1 << c);
      hdma_first_entry(dma, c);
    } else if (g_dma_hdma_midframe_inert == 2) {
      ch.hdmaDoTransfer = ch.hdmaTerminated = 0;
    }
  }
}

// Whether every byte of a unit goes to the PPU's ports $2100-$213F, which
// ppu_write takes whole and which read and write no A-bus memory. A unit's
// last offset is its largest.
static inline bool unit_to_ppu(uint8_t b_adr, uint8_t mode) {
  return b_adr + bAdrOffsets[mode][transferLength[mode] - 1] < 0x40;
}

// One line's unit of a channel. A unit read from straight memory (work RAM,
// or ROM of a board without chips, away from the S-DD1 and the debug lines)
// to the PPU's ports goes to ppu_write byte by byte, as dma_transferByte's
// snes_read and snes_writeBBus would take it; nothing between the bytes
// looks at the write-log tag, so it is set once for the unit.
static void hdma_transfer_unit(Dma *dma, int c) {
  DmaChannel &ch = dma->channels[c];
  const uint8_t mode = ch.mode & 7;
  const uint32_t len = transferLength[mode];
  if (unit_to_ppu(ch.bAdr, mode) && !dma_sdd1(dma) && !debug_on()) {
    uint16_t &addr = ch.indirectMode ? ch.size : ch.tableAddress;
    const uint8_t bank = ch.indirectMode ? ch.indirectBank : ch.srcBank;
    const uint8_t *src = nullptr;
    if (source_stretch(dma->snes, bank, addr, 1, &src) >= len) {
      Ppu *ppu = dma->snes->ppu;
      const uint8_t *offsets = bAdrOffsets[mode];
      g_ppu_wlog_src = kPpuSrcHdma;
      for (uint32_t j = 0; j < len; j++) ppu_write(ppu, (uint8_t)(ch.bAdr + offsets[j]), src[j]);
      g_ppu_wlog_src = kPpuSrcCpu;
      addr = (uint16_t)(addr + len);
      return;
    }
  }
  for (uint32_t j = 0; j < len; j++) {
    g_ppu_wlog_src = kPpuSrcHdma;
    const uint8_t b = (uint8_t)(ch.bAdr + bAdrOffsets[mode][j]);
    if (ch.indirectMode) {
      const uint16_t a = ch.size++;
      dma_transferByte(dma, a, ch.indirectBank, b, c);
    } else {
      const uint16_t a = ch.tableAddress++;
      dma_transferByte(dma, a, ch.srcBank, b, c);
    }
    g_ppu_wlog_src = kPpuSrcCpu;
  }
}

void dma_doHdma(Dma *dma) {
  for (int c = 0; c < 8; c++) {
    DmaChannel &ch = dma->channels[c];
    if (!ch.hdmaEnabled) continue;
    if (dma->hdmaPendingInit & (1 << c)) {
      dma->hdmaPendingInit &= (uint8_t)~(1 << c);
      if (g_dma_hdma_midframe_inert == 0) {
        hdma_first_entry(dma, c);
        continue;
      }
      if (g_dma_hdma_midframe_inert != 2) {
        ch.hdmaDoTransfer = 0;
        ch.hdmaTerminated = 1;
      }
    }
    if (ch.hdmaTerminated) continue;
    if (ch.hdmaDoTransfer) hdma_transfer_unit(dma, c);
    ch.lineCounter--;
    ch.hdmaDoTransfer = (ch.lineCounter & 0x80) != 0;
    if ((ch.lineCounter & 0x7F) == 0) dma_hdmaLoadDescriptor(dma, c);
  }
}

void dma_primeHdmaFirstLine(Dma *dma) {
  for (int c = 0; c < 8; c++) {
    DmaChannel &ch = dma->channels[c];
    if (!ch.hdmaEnabled || ch.hdmaTerminated || !ch.hdmaDoTransfer) continue;
    const DmaChannel saved = ch;
    hdma_transfer_unit(dma, c);
    ch = saved;
  }
}

uint8_t dma_hdma_pending_init_get(const Dma *dma) {
  return dma ? dma->hdmaPendingInit : 0;
}

void dma_hdma_pending_init_set(Dma *dma, uint8_t bits) {
  if (dma) dma->hdmaPendingInit = bits;
}

uint64_t dma_hdmaMasterEstimate(const Dma *dma) {
  uint64_t sum = 0;
  bool any = false;
  for (const DmaChannel &ch : dma->channels) {
    if (!ch.hdmaEnabled) continue;
    any = true;
    sum += 8u * bytesPerUnit[ch.mode & 7] + 8 + 16u * (ch.indirectMode ? 1 : 0);
  }
  return any ? 224 * sum + 4160 : 0;
}

void dma_set_vram_notify_hook(DmaVramNotifyHook hook) {
  s_vram_notify_hook = hook;
}

// ---------------------------------------------------------------------------
// Snapshot block (layout in dma.h).

// Between two transfers the pacing counter is 0; a running transfer keeps it
// within a few dozen steps.
static const uint32_t kDmaWaitCounterMax = 1024;

bool dma_stream_holds_old_block(RtlStateStream *stream) {
  uint8_t peek[8];
  if (!stream->peek || !stream->peek(stream, kDmaOldBlockSize, peek, sizeof(peek))) return false;
  return ppu_snapshot_head_matches(peek);
}

void dma_saveload(Dma *dma, RtlStateStream *stream) {
  const bool old = dma_stream_holds_old_block(stream);
  uint8_t b[kDmaBlockSize];
  RecordPack pack{b};
  dma_fields(*dma, pack, old);
  stream->transfer(stream, b, old ? kDmaOldBlockSize : kDmaBlockSize);
  if (!rtl_stream_loading(stream) || stream->failed) return;

  // Judged in a copy: a rejected block leaves the channels as they were.
  Dma staged = *dma;
  RecordUnpack unpack{b};
  dma_fields(staged, unpack, old);
  bool valid = staged.waitCounter <= kDmaWaitCounterMax;
  for (const DmaChannel &ch : staged.channels)
    if (ch.mode > 7 || ch.unitIndex > 3) valid = false;  // mode and unit position index tables
  if (!valid) {
    RtlStateStreamFail(stream);
    return;
  }
  *dma = staged;
}

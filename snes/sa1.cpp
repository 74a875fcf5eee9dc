// The SA-1 coprocessor: record life cycle, both CPUs' memory maps, the
// registers, interrupts, timer, arithmetic unit, bit reader, DMA with
// character conversion, the catch-up loop and the snapshot block.
//
// Sections, in file order: ROM view; BW-RAM; Page views; Interrupt requests;
// Arithmetic unit; Bit reader; DMA and character conversion; Registers; Timer;
// Life cycle; The SA-1's bus; The main CPU's view; Catching up; Observer and
// counters; Snapshot.
#include "snes/sa1.h"

#include <cstdlib>
#include <cstring>

#include "platform/state_stream.h"
#include "snes/interp816.h"

namespace {

Sa1InstructionHook s_instruction_hook;
const int *s_instruction_hook_gate;

inline uint16_t get16(const Sa1 *s, unsigned off) {
  return (uint16_t)(s->reg[off] | s->reg[off + 1] << 8);
}

inline void set16(Sa1 *s, unsigned off, uint16_t v) {
  s->reg[off] = (uint8_t)v;
  s->reg[off + 1] = (uint8_t)(v >> 8);
}

inline uint32_t get24(const Sa1 *s, unsigned off) {
  return (uint32_t)s->reg[off] | (uint32_t)s->reg[off + 1] << 8 | (uint32_t)s->reg[off + 2] << 16;
}

inline void set24(Sa1 *s, unsigned off, uint32_t v) {
  s->reg[off] = (uint8_t)v;
  s->reg[off + 1] = (uint8_t)(v >> 8);
  s->reg[off + 2] = (uint8_t)(v >> 16);
  s->reg[off + 3] = 0;
}

inline uint64_t get_result(const Sa1 *s) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = v << 8 | s->reg[kSa1RegResult + i];
  return v;
}

inline void set_result(Sa1 *s, uint64_t v) {
  for (int i = 0; i < 8; i++) s->reg[kSa1RegResult + i] = (uint8_t)(v >> (8 * i));
}

inline bool io_bank(uint8_t bank) { return (bank & 0x40) == 0; }

inline bool is_iram(uint16_t a) { return a < 0x0800 || (a >= 0x3000 && a < 0x3800); }

// Power-of-two sizes come from the loader; other sizes still reduce safely.
inline uint32_t reduce(uint64_t addr, uint32_t size) {
  return (size & (size - 1)) == 0 ? (uint32_t)(addr & (size - 1)) : (uint32_t)(addr % size);
}

// ---- ROM view ----

// ROM offset of a bank and address before the modulo, or -1 outside ROM.
__attribute__((hot)) int64_t rom_offset(const Sa1 *s, uint8_t bank, uint16_t addr) {
  if (io_bank(bank) && addr >= 0x8000) {
    uint32_t r = (bank & 0x80 ? 0x200000u : 0u) | (uint32_t)(bank & 0x7F) << 15 | (addr & 0x7FFF);
    uint32_t block = r >> 20;
    if (s->reg[kSa1RegBankMapOn + block])
      r = ((uint32_t)s->reg[kSa1RegBankNumber + block] << 20 & 0x700000) | (r & 0xFFFFF);
    return r;
  }
  if (bank >= 0xC0) {
    uint32_t r = (uint32_t)(bank - 0xC0) << 16 | addr;
    uint32_t block = r >> 20;
    return ((uint32_t)s->reg[kSa1RegBankNumber + block] << 20 & 0x700000) | (r & 0xFFFFF);
  }
  return -1;
}

// The main CPU's vectors, while the SA-1 substitutes them; -1 otherwise.
int vector_substitute(const Sa1 *s, uint8_t bank, uint16_t addr) {
  if ((bank != 0x00 && bank != 0x80) || addr < 0xFFE0 || addr > 0xFFEF) return -1;
  if (s->reg[kSa1RegMainNmiSelect] && (addr == 0xFFEA || addr == 0xFFEB))
    return s->reg[kSa1RegMainNmiVector + (addr & 1)];
  if (s->reg[kSa1RegMainIrqSelect] && (addr == 0xFFEE || addr == 0xFFEF))
    return s->reg[kSa1RegMainIrqVector + (addr & 1)];
  return -1;
}

uint8_t rom_plain_read(const Sa1 *s, uint8_t bank, uint16_t addr, uint8_t open_bus) {
  if (!s->rom || s->romSize == 0) return open_bus;
  int64_t r = rom_offset(s, bank, addr);
  if (r < 0) return open_bus;
  return s->rom[reduce((uint64_t)r, s->romSize)];
}

__attribute__((hot)) uint8_t rom_cpu_read(const Sa1 *s, uint8_t bank, uint16_t addr, uint8_t open_bus) {
  int v = vector_substitute(s, bank, addr);
  if (v >= 0) return (uint8_t)v;
  return rom_plain_read(s, bank, addr, open_bus);
}

// ---- BW-RAM ----

inline uint8_t bw_read(const Sa1 *s, uint64_t addr, uint8_t missing) {
  if (!s->bwram || s->bwramSize == 0) return missing;
  return s->bwram[reduce(addr, s->bwramSize)];
}

inline bool bw_protected(const Sa1 *s, uint64_t addr) {
  return !s->reg[kSa1RegMainBwWrite] && !s->reg[kSa1RegSa1BwWrite] &&
         (addr & 0x3FFFF) < (256ull << (s->reg[kSa1RegBwProtect] & 15));
}

void bw_write(Sa1 *s, uint64_t addr, uint8_t v) {
  if (!s->bwram || s->bwramSize == 0 || bw_protected(s, addr)) return;
  s->bwram[reduce(addr, s->bwramSize)] = v;
}

// ---- Page views ----

inline bool main_bus_in_rom(const Sa1 *s) {
  return (s->cpuBusAddress & 0x408000) == 0x8000 || (s->cpuBusAddress >> 16) >= 0xC0;
}

inline bool view_size_ok(uint32_t size) { return size >= 0x1000 && (size & (size - 1)) == 0; }

// The core reads plain ROM and linear BW-RAM pages straight from memory. A
// read there does nothing but stall the SA-1 (ROM while the main CPU is on
// ROM, BW-RAM always) and leave its byte on the bus, so those two are what
// the reads through the views are charged here. Pages whose bytes depend on
// registers beyond the bank mapping stay on the callbacks: the vectors'
// pages of banks $00 and $80, the $6000-$7FFF window and bitmap banks.
inline bool view_page_stalls(uint32_t page_end, bool main_rom) {
  return (uint8_t)((page_end >> 16) - 0x40) < 0x20 || main_rom;
}

// main_rom: main_bus_in_rom(s), which the sync loop takes once (the main
// CPU's bus address stands still while the SA-1 catches up).
inline void take_view_reads_with(Sa1 *s, bool main_rom) {
  Interp816 *c = s->core;
  const uint32_t code = c->code_reads, data = c->data_reads;
  if (!(code | data)) return;
  c->code_reads = 0;
  c->data_reads = 0;
  const uint32_t last = c->view_last;
  const bool in_code = (last | 0xFFF) == c->code_view_end;
  if (main_rom) {
    s->stallCount += code + data;
  } else {
    if (code && view_page_stalls(c->code_view_end, false)) s->stallCount += code;
    if (data && view_page_stalls(c->data_view_end, false)) s->stallCount += data;
  }
  s->openBus = (in_code ? c->code_view : c->data_view)[last & 0xFFF];
}

void take_view_reads(Sa1 *s) { take_view_reads_with(s, main_bus_in_rom(s)); }

// After anything that may move the pages behind the views (the bank
// mapping, a reset, a snapshot load).
void forget_views(Sa1 *s) {
  take_view_reads(s);
  interp816_forget_views(s->core);
}

const uint8_t *sa1_view_page(void *user, uint32_t addr) {
  Sa1 *s = static_cast<Sa1 *>(user);
  take_view_reads(s);
  const uint8_t bank = (uint8_t)(addr >> 16);
  const uint16_t first = (uint16_t)(addr & 0xF000);
  if (bank >= 0x40 && bank < 0x60) {
    if (!s->bwram || !view_size_ok(s->bwramSize)) return nullptr;
    return &s->bwram[reduce((uint64_t)(bank - 0x40) << 16 | first, s->bwramSize)];
  }
  if (!s->rom || !view_size_ok(s->romSize)) return nullptr;
  if ((bank & 0x7F) == 0x00 && first == 0xF000) return nullptr;
  if (!(io_bank(bank) && first >= 0x8000) && bank < 0xC0) return nullptr;
  return &s->rom[reduce((uint64_t)rom_offset(s, bank, first), s->romSize)];
}

uint8_t bitmap_read(const Sa1 *s, uint64_t p) {
  const bool two = s->reg[kSa1RegBitmap2bpp] != 0;
  uint8_t raw = bw_read(s, two ? p >> 2 : p >> 1, s->openBus);
  unsigned shift = two ? 2 * (p & 3) : 4 * (p & 1);
  return (uint8_t)((raw >> shift) & (two ? 3 : 15));
}

void bwram_write_bitmap(Sa1 *s, uint64_t p, uint8_t v) {
  const bool two = s->reg[kSa1RegBitmap2bpp] != 0;
  uint64_t byte = two ? p >> 2 : p >> 1;
  if (!s->bwram || s->bwramSize == 0 || bw_protected(s, byte)) return;
  unsigned shift = two ? 2 * (p & 3) : 4 * (p & 1);
  uint8_t mask = (uint8_t)((two ? 3 : 15) << shift);
  uint8_t &b = s->bwram[reduce(byte, s->bwramSize)];
  b = (uint8_t)((b & ~mask) | ((v << shift) & mask));
}

// ---- Interrupt requests ----

inline bool nmi_level(const Sa1 *s) {
  return s->reg[kSa1RegNmiFromMainEnable] && s->reg[kSa1RegNmiFromMainPending];
}

// An enabled IRQ source with its pending bit set.
inline bool irq_request(const Sa1 *s) {
  const uint8_t *r = s->reg;
  return (r[kSa1RegTimerIrqEnable] && r[kSa1RegTimerIrqPending]) ||
         (r[kSa1RegDmaIrqEnable] && r[kSa1RegDmaIrqPending]) ||
         (r[kSa1RegIrqFromMainEnable] && r[kSa1RegIrqFromMainPending]);
}

// The core consumes its NMI input when it takes it, so the request goes in
// once, when the level rises; offering it before every instruction would
// re-enter the handler before it could clear the pending bit.
inline void raise_nmi_if_rising(Sa1 *s, bool was) {
  if (!was && nmi_level(s) && s->core) s->core->nmi_pending = 1;
}

// ---- Arithmetic unit ----

void arith_run(Sa1 *s) {
  const int16_t m = (int16_t)get16(s, kSa1RegMultiplicand);
  const uint16_t v = get16(s, kSa1RegMultiplier);
  if (s->reg[kSa1RegCumulative]) {
    uint64_t sum = get_result(s) + (uint64_t)((int64_t)m * (int64_t)(int16_t)v);
    s->reg[kSa1RegOverflow] = sum > 0xFFFFFFFFFFull ? 1 : 0;
    set_result(s, sum & 0xFFFFFFFFFFull);
    set16(s, kSa1RegMultiplier, 0);
  } else if (s->reg[kSa1RegDivide]) {
    if (v == 0) {
      set_result(s, 0);
    } else {
      int32_t rem = (int32_t)m % (int32_t)v;
      if (rem < 0) rem += v;
      int32_t quot = ((int32_t)m - rem) / (int32_t)v;
      set_result(s, (uint64_t)(uint32_t)rem << 16 | ((uint32_t)quot & 0xFFFF));
    }
    set16(s, kSa1RegMultiplicand, 0);
    set16(s, kSa1RegMultiplier, 0);
  } else {
    int32_t prod = (int32_t)m * (int32_t)(int16_t)v;
    set_result(s, (uint32_t)prod);
    set16(s, kSa1RegMultiplier, 0);
  }
}

// ---- Bit reader ----

uint8_t variable_read(const Sa1 *s, uint32_t addr24) {
  const uint8_t bank = (uint8_t)(addr24 >> 16);
  const uint16_t a = (uint16_t)addr24;
  if ((io_bank(bank) && a >= 0x8000) || bank >= 0xC0) return rom_plain_read(s, bank, a, s->openBus);
  if (bank >= 0x40 && bank <= 0x4F) return bw_read(s, (uint64_t)(bank - 0x40) << 16 | a, s->openBus);
  if (io_bank(bank)) {
    if (is_iram(a)) return s->iram[a & 0x7FF];
    // The window the SA-1 itself sees there: its own block register.
    if (a >= 0x6000 && a < 0x8000)
      return bw_read(s, ((uint64_t)s->reg[kSa1RegSa1BwBlock] << 13) + (a & 0x1FFF), s->openBus);
  }
  return 0xFF;
}

uint32_t vbr_window(const Sa1 *s) {
  uint32_t addr = get24(s, kSa1RegVbrAddr);
  uint32_t w = variable_read(s, addr) | (uint32_t)variable_read(s, (addr + 1) & 0xFFFFFF) << 8 |
               (uint32_t)variable_read(s, (addr + 2) & 0xFFFFFF) << 16;
  return w >> (s->reg[kSa1RegVbrOffset] & 7);
}

void vbr_advance(Sa1 *s, unsigned bits) {
  unsigned off = (s->reg[kSa1RegVbrOffset] & 7) + bits;
  set24(s, kSa1RegVbrAddr, (get24(s, kSa1RegVbrAddr) + (off >> 3)) & 0xFFFFFF);
  s->reg[kSa1RegVbrOffset] = (uint8_t)(off & 7);
}

// ---- DMA and character conversion ----

void dma_normal(Sa1 *s) {
  uint32_t count = get16(s, kSa1RegDmaLength);
  if (count == 0) count = 65536;
  uint32_t src = get24(s, kSa1RegDmaSrcAddr), dst = get24(s, kSa1RegDmaDstAddr);
  const uint8_t source = s->reg[kSa1RegDmaSource] & 3;
  const bool to_bwram = s->reg[kSa1RegDmaDest] != 0;
  const uint32_t per_byte = (source == 0 && !to_bwram) ? 1 : 2;
  for (uint32_t i = 0; i < count; i++) {
    uint8_t v;
    switch (source) {
      case 0:
        v = rom_cpu_read(s, (uint8_t)(src >> 16), (uint16_t)src, s->openBus);
        break;
      case 1:
        v = bw_read(s, src, s->openBus);
        break;
      case 2:
        v = s->iram[src & 0x7FF];
        break;
      default:
        v = s->openBus;
        break;
    }
    if (to_bwram)
      bw_write(s, dst, v);
    else
      s->iram[dst & 0x7FF] = v;
    src = (src + 1) & 0xFFFFFF;
    dst = (dst + 1) & 0xFFFFFF;
    s->stallCount += per_byte;
  }
  s->reg[kSa1RegDmaIrqPending] = 1;
  set16(s, kSa1RegDmaLength, 0);
}

// One 8-pixel row into I-RAM planes: pixel k gives bit 7 - k of each plane.
void store_planes(Sa1 *s, uint32_t row_addr, const uint8_t *pixels, unsigned planes) {
  for (unsigned j = 0; j < planes; j++) {
    uint8_t plane = 0;
    for (unsigned k = 0; k < 8; k++)
      if (pixels[k] >> j & 1) plane |= (uint8_t)(0x80 >> k);
    s->iram[(row_addr + (j & 1) + (j >> 1) * 16) & 0x7FF] = plane;
  }
}

void conv1_tile(Sa1 *s, uint64_t a, uint8_t open_bus) {
  const unsigned depth = s->reg[kSa1RegConvDepth] > 2 ? 2 : s->reg[kSa1RegConvDepth];
  const unsigned width = s->reg[kSa1RegConvWidth] > 5 ? 5 : s->reg[kSa1RegConvWidth];
  const unsigned bpp = 8u >> depth;
  const unsigned row_bytes = 1u << (3 - depth);
  const uint64_t pitch = (8u << width) >> depth;
  const uint32_t src = get24(s, kSa1RegDmaSrcAddr), dst = get24(s, kSa1RegDmaDstAddr);
  uint64_t start = src;
  if (s->bwramSize != 0) {
    uint64_t rel = ((int64_t)a - (int64_t)src) % (int64_t)s->bwramSize;
    if ((int64_t)rel < 0) rel += s->bwramSize;
    uint64_t t = rel >> (6 - depth);
    uint64_t column = t & ((1u << width) - 1), tile_row = t >> width;
    start = src + column * row_bytes + tile_row * 8 * pitch;
  }
  for (unsigned r = 0; r < 8; r++) {
    uint64_t row = start + r * pitch, value = 0;
    for (unsigned b = 0; b < row_bytes; b++) value |= (uint64_t)bw_read(s, row + b, open_bus) << (8 * b);
    uint8_t pixels[8];
    for (unsigned k = 0; k < 8; k++) pixels[k] = (uint8_t)((value >> (k * bpp)) & ((1u << bpp) - 1));
    store_planes(s, dst + 2 * r, pixels, bpp);
  }
}

uint8_t conv1_read(Sa1 *s, uint64_t a, uint8_t open_bus) {
  const unsigned depth = s->reg[kSa1RegConvDepth] > 2 ? 2 : s->reg[kSa1RegConvDepth];
  const uint64_t tile_bytes = 1u << (6 - depth);
  if (a % tile_bytes == 0) conv1_tile(s, a, open_bus);
  return s->iram[(get24(s, kSa1RegDmaDstAddr) + (a % tile_bytes)) & 0x7FF];
}

void conv2_row(Sa1 *s) {
  const unsigned depth = s->reg[kSa1RegConvDepth] > 2 ? 2 : s->reg[kSa1RegConvDepth];
  const unsigned planes = 8u >> depth;
  const uint8_t *pixels = &s->reg[kSa1RegBitmapFile + (s->rowCounter & 1) * 8];
  uint32_t base = (get24(s, kSa1RegDmaDstAddr) & 0x7FF) & ~((1u << (7 - depth)) - 1);
  uint32_t row_addr = base + (s->rowCounter & 8) * planes + (s->rowCounter & 7) * 2;
  store_planes(s, row_addr, pixels, planes);
  s->rowCounter = (uint8_t)((s->rowCounter + 1) & 15);
}

// $2231-$2237, written by either CPU.
void io_write_shared(Sa1 *s, uint16_t a, uint8_t v) {
  uint8_t *r = s->reg;
  switch (a) {
    case 0x2231:
      r[kSa1RegConvDepth] = (v & 3) == 3 ? 2 : (v & 3);
      r[kSa1RegConvWidth] = ((v >> 2) & 7) > 5 ? 5 : ((v >> 2) & 7);
      r[kSa1RegConvEnd] = v >> 7;
      if (v & 0x80) s->conv1Active = 0;
      break;
    case 0x2232:
    case 0x2233:
    case 0x2234:
      r[kSa1RegDmaSrcAddr + (a - 0x2232)] = v;
      break;
    case 0x2235:
      r[kSa1RegDmaDstAddr] = v;
      break;
    case 0x2236:
      r[kSa1RegDmaDstAddr + 1] = v;
      if (r[kSa1RegDmaEnable]) {
        if (r[kSa1RegDmaConvMode] && r[kSa1RegDmaConvType1]) {
          s->conv1Active = 1;
          r[kSa1RegConvIrqPending] = 1;
        } else if (!r[kSa1RegDmaConvMode] && !r[kSa1RegDmaDest]) {
          dma_normal(s);
        }
      }
      break;
    case 0x2237:
      r[kSa1RegDmaDstAddr + 2] = v;
      if (r[kSa1RegDmaEnable] && !r[kSa1RegDmaConvMode] && r[kSa1RegDmaDest]) dma_normal(s);
      break;
    default:
      break;
  }
}

// ---- Registers ----

void main_reg_write(Sa1 *s, uint16_t a, uint8_t v) {
  uint8_t *r = s->reg;
  switch (a) {
    case 0x2200: {
      if (r[kSa1RegReset] && !(v & 0x20) && s->core) {
        interp816_reset(s->core);
        s->core->PC = get16(s, kSa1RegResetVector);
        s->core->PB = s->core->DB = 0;
        s->core->waiting = s->core->stopped = 0;
        r[kSa1RegSa1IramWrite] = 0;
      }
      const bool was = nmi_level(s);
      r[kSa1RegIrqToSa1] = v >> 7;
      r[kSa1RegWait] = (v >> 6) & 1;
      r[kSa1RegReset] = (v >> 5) & 1;
      r[kSa1RegNmiToSa1] = (v >> 4) & 1;
      r[kSa1RegMsgToSa1] = v & 15;
      if (v & 0x80) r[kSa1RegIrqFromMainPending] = 1;
      if (v & 0x10) r[kSa1RegNmiFromMainPending] = 1;
      raise_nmi_if_rising(s, was);
      break;
    }
    case 0x2201:
      r[kSa1RegMainIrqEnable] = v >> 7;
      r[kSa1RegMainConvIrqEnable] = (v >> 5) & 1;
      break;
    case 0x2202:
      if (v & 0x20) r[kSa1RegConvIrqPending] = 0;
      if (v & 0x80) r[kSa1RegIrqToMainPending] = 0;
      break;
    case 0x2203:
    case 0x2204:
    case 0x2205:
    case 0x2206:
    case 0x2207:
    case 0x2208:
      r[kSa1RegResetVector + (a - 0x2203)] = v;
      break;
    case 0x2220:
    case 0x2221:
    case 0x2222:
    case 0x2223:
      r[kSa1RegBankMapOn + (a - 0x2220)] = v >> 7;
      r[kSa1RegBankNumber + (a - 0x2220)] = v & 7;
      forget_views(s);
      break;
    case 0x2224:
      r[kSa1RegMainBwBlock] = v & 0x1F;
      break;
    case 0x2226:
      r[kSa1RegMainBwWrite] = v >> 7;
      break;
    case 0x2228:
      r[kSa1RegBwProtect] = v & 15;
      break;
    case 0x2229:
      r[kSa1RegMainIramWrite] = v;
      break;
    default:
      if (a >= 0x2231 && a <= 0x2237) io_write_shared(s, a, v);
      break;
  }
}

void sa1_reg_write(Sa1 *s, uint16_t a, uint8_t v) {
  uint8_t *r = s->reg;
  switch (a) {
    case 0x2209:
      r[kSa1RegIrqToMain] = v >> 7;
      r[kSa1RegMainIrqSelect] = (v >> 6) & 1;
      r[kSa1RegMainNmiSelect] = (v >> 4) & 1;
      r[kSa1RegMsgToMain] = v & 15;
      if (v & 0x80) r[kSa1RegIrqToMainPending] = 1;
      break;
    case 0x220A: {
      const bool was = nmi_level(s);
      r[kSa1RegIrqFromMainEnable] = v >> 7;
      r[kSa1RegTimerIrqEnable] = (v >> 6) & 1;
      r[kSa1RegDmaIrqEnable] = (v >> 5) & 1;
      r[kSa1RegNmiFromMainEnable] = (v >> 4) & 1;
      raise_nmi_if_rising(s, was);
      break;
    }
    case 0x220B:
      if (v & 0x10) r[kSa1RegNmiFromMainPending] = 0;
      if (v & 0x20) r[kSa1RegDmaIrqPending] = 0;
      if (v & 0x40) r[kSa1RegTimerIrqPending] = 0;
      if (v & 0x80) r[kSa1RegIrqFromMainPending] = 0;
      break;
    case 0x220C:
    case 0x220D:
    case 0x220E:
    case 0x220F:
      r[kSa1RegMainNmiVector + (a - 0x220C)] = v;
      break;
    case 0x2210:
      r[kSa1RegTimerLinear] = v >> 7;
      r[kSa1RegVTimerEnable] = (v >> 1) & 1;
      r[kSa1RegHTimerEnable] = v & 1;
      break;
    case 0x2211:
      s->hCounter = 0;
      s->vCounter = 0;
      break;
    case 0x2212:
    case 0x2213:
    case 0x2214:
    case 0x2215:
      r[kSa1RegHCompare + (a - 0x2212)] = v;
      break;
    case 0x2225:
      r[kSa1RegSa1BwBitmap] = v >> 7;
      r[kSa1RegSa1BwBlock] = v & 0x7F;
      break;
    case 0x2227:
      r[kSa1RegSa1BwWrite] = v >> 7;
      break;
    case 0x222A:
      r[kSa1RegSa1IramWrite] = v;
      break;
    case 0x2230:
      r[kSa1RegDmaEnable] = v >> 7;
      r[kSa1RegDmaPriority] = (v >> 6) & 1;
      r[kSa1RegDmaConvMode] = (v >> 5) & 1;
      r[kSa1RegDmaConvType1] = (v >> 4) & 1;
      r[kSa1RegDmaDest] = (v >> 2) & 1;
      r[kSa1RegDmaSource] = v & 3;
      if (!(v & 0x80)) s->rowCounter = 0;
      break;
    case 0x2231:
    case 0x2232:
    case 0x2233:
    case 0x2234:
    case 0x2235:
    case 0x2236:
    case 0x2237:
      io_write_shared(s, a, v);
      break;
    case 0x2238:
    case 0x2239:
      r[kSa1RegDmaLength + (a - 0x2238)] = v;
      break;
    case 0x223F:
      r[kSa1RegBitmap2bpp] = v >> 7;
      break;
    case 0x2250:
      r[kSa1RegCumulative] = (v >> 1) & 1;
      r[kSa1RegDivide] = v & 1;
      if (v & 2) set_result(s, 0);
      break;
    case 0x2251:
    case 0x2252:
      r[kSa1RegMultiplicand + (a - 0x2251)] = v;
      break;
    case 0x2253:
      r[kSa1RegMultiplier] = v;
      break;
    case 0x2254:
      r[kSa1RegMultiplier + 1] = v;
      arith_run(s);
      break;
    case 0x2258:
      r[kSa1RegVbrAuto] = v >> 7;
      r[kSa1RegVbrLength] = (v & 15) ? (v & 15) : 16;
      if (!(v & 0x80)) vbr_advance(s, r[kSa1RegVbrLength]);
      break;
    case 0x2259:
    case 0x225A:
      r[kSa1RegVbrAddr + (a - 0x2259)] = v;
      break;
    case 0x225B:
      r[kSa1RegVbrAddr + 2] = v;
      r[kSa1RegVbrOffset] = 0;
      break;
    default:
      if (a >= 0x2240 && a <= 0x224F) {
        r[kSa1RegBitmapFile + (a - 0x2240)] = v;
        if ((a == 0x2247 || a == 0x224F) && r[kSa1RegDmaEnable] && r[kSa1RegDmaConvMode] &&
            !r[kSa1RegDmaConvType1])
          conv2_row(s);
      }
      break;
  }
}

uint8_t sa1_reg_read(Sa1 *s, uint16_t a) {
  const uint8_t *r = s->reg;
  switch (a) {
    case 0x2301:
      return (uint8_t)((r[kSa1RegMsgToSa1] & 15) | r[kSa1RegNmiFromMainPending] << 4 |
                       r[kSa1RegDmaIrqPending] << 5 | r[kSa1RegTimerIrqPending] << 6 |
                       r[kSa1RegIrqFromMainPending] << 7);
    case 0x2302:
      set16(s, kSa1RegLatchH, (uint16_t)(s->hCounter / 4));
      set16(s, kSa1RegLatchV, s->vCounter);
      return s->reg[kSa1RegLatchH];
    case 0x2303:
      return r[kSa1RegLatchH + 1];
    case 0x2304:
      return r[kSa1RegLatchV];
    case 0x2305:
      return r[kSa1RegLatchV + 1];
    case 0x2306:
    case 0x2307:
    case 0x2308:
    case 0x2309:
    case 0x230A:
      return r[kSa1RegResult + (a - 0x2306)];
    case 0x230B:
      return (uint8_t)(r[kSa1RegOverflow] << 7);
    case 0x230C:
      return (uint8_t)vbr_window(s);
    case 0x230D: {
      uint8_t v = (uint8_t)(vbr_window(s) >> 8);
      if (r[kSa1RegVbrAuto]) vbr_advance(s, r[kSa1RegVbrLength]);
      return v;
    }
    default:
      return 0xFF;
  }
}

// ---- Timer ----

// The counters move one master clock at a time; a run of clocks that stays
// inside the line is taken at once, since only the clock that ends a line
// (or reaches the H compare) can raise the timer. This is the path for runs
// that reach a line's end.
__attribute__((hot, noinline)) void timer_tick_lines(Sa1 *s, uint64_t ticks) {
  uint8_t *r = s->reg;
  const bool h_en = r[kSa1RegHTimerEnable], v_en = r[kSa1RegVTimerEnable];
  const bool linear = r[kSa1RegTimerLinear];
  const uint32_t line = linear ? 2048 : 1364;
  const uint32_t h_at = 4u * get16(s, kSa1RegHCompare);
  const uint16_t v_at = get16(s, kSa1RegVCompare);
  while (ticks) {
    if (s->hCounter + 1 >= line) {
      s->hCounter = 0;
      const uint16_t v = (uint16_t)(s->vCounter + 1);
      s->vCounter = linear ? (uint16_t)(v & 511) : (v >= 262 ? (uint16_t)0 : v);
      ticks--;
      if ((h_en && h_at == 0 && (!v_en || s->vCounter == v_at)) || (!h_en && v_en && s->vCounter == v_at))
        r[kSa1RegTimerIrqPending] = 1;
      continue;
    }
    // Clocks h + 1 .. h + n, none of them the line's end.
    const uint32_t h = s->hCounter;
    const uint32_t n = ticks < line - 1 - h ? (uint32_t)ticks : line - 1 - h;
    if (h_en && h_at > h && h_at <= h + n && (!v_en || s->vCounter == v_at)) r[kSa1RegTimerIrqPending] = 1;
    s->hCounter = h + n;
    ticks -= n;
  }
}

// Every instruction's clocks: most stay inside the line, where only the H
// compare can raise the timer.
__attribute__((always_inline)) inline void timer_tick(Sa1 *s, uint64_t ticks) {
  uint8_t *r = s->reg;
  const uint32_t h0 = s->hCounter;
  if (__builtin_expect((uint64_t)h0 + ticks >= (r[kSa1RegTimerLinear] ? 2048u : 1364u), 0)) {
    timer_tick_lines(s, ticks);
    return;
  }
  if (r[kSa1RegHTimerEnable]) {
    const uint32_t h_at = 4u * get16(s, kSa1RegHCompare);
    if (h_at > h0 && h_at <= h0 + ticks && (!r[kSa1RegVTimerEnable] || s->vCounter == get16(s, kSa1RegVCompare)))
      r[kSa1RegTimerIrqPending] = 1;
  }
  s->hCounter = h0 + (uint32_t)ticks;
}

// Whether the coming step executes an opcode (not an interrupt entry or an
// idle wait step).
bool step_executes_opcode(const Interp816 *c) {
  if (c->nmi_pending) return false;
  if (c->irq_line) return c->i_flag != 0;
  return !c->waiting;
}

void observe(Sa1 *s) {
  const Interp816 *c = s->core;
  if (c->stopped || !step_executes_opcode(c)) return;
  const uint32_t pc24 = (uint32_t)c->PB << 16 | c->PC;
  for (uint64_t i = 0; i < s->observerCount && i < 4; i++) {
    if (s->observerAddrs[i] != pc24) continue;
    Sa1ObserverRecord rec{pc24, s->clock, s->iram, s->bwram, kSa1IramSize, s->bwramSize, c->X};
    s->observer(s->observerUser, &rec);
    return;
  }
}

void apply_reset_state(Sa1 *s) {
  take_view_reads(s);
  memset(s->reg, 0, sizeof(s->reg));
  memset(s->iram, 0, sizeof(s->iram));
  s->clock = s->instructions = 0;
  s->spinKnown = false;
  s->hCounter = 0;
  s->vCounter = 0;
  s->rowCounter = 0;
  s->conv1Active = 0;
  s->vectorOverride = 0;
  s->stallCount = 0;
  s->cpuBusAddress = 0;
  s->openBus = 0xFF;
  interp816_forget_views(s->core);
  interp816_reset(s->core);
  interp816_set_brk_hook_enabled(s->core, false);
  s->reg[kSa1RegReset] = 1;
  for (int i = 0; i < 4; i++) s->reg[kSa1RegBankNumber + i] = (uint8_t)i;
  s->reg[kSa1RegBwProtect] = 15;
  s->reg[kSa1RegVbrLength] = 16;
}

}  // namespace

// ---- Life cycle ----

Sa1 *sa1_create(uint8_t *rom, uint32_t rom_size, uint8_t *bwram, uint32_t bwram_size) {
  Sa1 *s = (Sa1 *)calloc(1, sizeof(Sa1));
  if (!s) return nullptr;
  s->rom = rom;
  s->romSize = rom ? rom_size : 0;
  s->bwram = bwram;
  s->bwramSize = bwram ? bwram_size : 0;
  s->core = interp816_init(s, sa1_bus_read, sa1_bus_write);
  if (!s->core) {
    free(s);
    return nullptr;
  }
  s->core->view_page = sa1_view_page;
  apply_reset_state(s);
  return s;
}

void sa1_destroy(Sa1 *sa1) {
  if (!sa1) return;
  interp816_free(sa1->core);
  free(sa1);
}

void sa1_reset(Sa1 *sa1) {
  if (sa1) apply_reset_state(sa1);
}

void sa1_set_cpu_bus_address(Sa1 *sa1, uint32_t addr) {
  if (sa1) sa1->cpuBusAddress = addr & 0xFFFFFF;
}

void sa1_set_instruction_hook(Sa1InstructionHook hook, const int *gate) {
  s_instruction_hook = hook;
  s_instruction_hook_gate = gate;
}

// ---- The SA-1's bus ----

uint8_t sa1_bus_read(void *user, uint32_t addr) {
  Sa1 *s = static_cast<Sa1 *>(user);
  take_view_reads(s);
  const uint8_t bank = (uint8_t)(addr >> 16);
  const uint16_t a = (uint16_t)addr;
  uint8_t v;
  if (bank == 0x00 && s->vectorOverride &&
      (a == 0xFFEA || a == 0xFFEB || a == 0xFFEE || a == 0xFFEF || a == 0xFFFA || a == 0xFFFB ||
       a == 0xFFFE || a == 0xFFFF)) {
    v = s->reg[(s->vectorOverride == 1 ? kSa1RegNmiVector : kSa1RegIrqVector) + (a & 1)];
  } else if (io_bank(bank)) {
    if (is_iram(a)) {
      v = s->iram[a & 0x7FF];
    } else if (a >= 0x2200 && a < 0x2400) {
      v = sa1_reg_read(s, a);
    } else if (a >= 0x6000 && a < 0x8000) {
      s->stallCount++;
      uint64_t p = ((uint64_t)s->reg[kSa1RegSa1BwBlock] << 13) + (a & 0x1FFF);
      v = s->reg[kSa1RegSa1BwBitmap] ? bitmap_read(s, p) : bw_read(s, p, s->openBus);
    } else {
      if (main_bus_in_rom(s)) s->stallCount++;
      v = rom_cpu_read(s, bank, a, s->openBus);
    }
  } else if (bank < 0x60) {
    s->stallCount++;
    v = bw_read(s, (uint64_t)(bank - 0x40) << 16 | a, s->openBus);
  } else if (bank < 0x70) {
    s->stallCount++;
    v = bitmap_read(s, (uint64_t)(bank - 0x60) << 16 | a);
  } else {
    // Banks $70-$7F give open bus through the ROM view; $C0-$FF ROM.
    if (main_bus_in_rom(s)) s->stallCount++;
    v = rom_cpu_read(s, bank, a, s->openBus);
  }
  s->openBus = v;
  return v;
}

void sa1_bus_write(void *user, uint32_t addr, uint8_t value) {
  Sa1 *s = static_cast<Sa1 *>(user);
  take_view_reads(s);
  const uint8_t bank = (uint8_t)(addr >> 16);
  const uint16_t a = (uint16_t)addr;
  s->openBus = value;
  if (io_bank(bank)) {
    if (is_iram(a)) {
      if (s->reg[kSa1RegSa1IramWrite] >> ((a >> 8) & 7) & 1) s->iram[a & 0x7FF] = value;
    } else if (a >= 0x2200 && a < 0x2400) {
      sa1_reg_write(s, a, value);
    } else if (a >= 0x6000 && a < 0x8000) {
      s->stallCount++;
      uint64_t p = ((uint64_t)s->reg[kSa1RegSa1BwBlock] << 13) + (a & 0x1FFF);
      if (s->reg[kSa1RegSa1BwBitmap])
        bwram_write_bitmap(s, p, value);
      else
        bw_write(s, p, value);
    } else if (a >= 0x8000 && main_bus_in_rom(s)) {
      s->stallCount++;
    }
  } else if (bank < 0x60) {
    s->stallCount++;
    bw_write(s, (uint64_t)(bank - 0x40) << 16 | a, value);
  } else if (bank < 0x70) {
    s->stallCount++;
    bwram_write_bitmap(s, (uint64_t)(bank - 0x60) << 16 | a, value);
  } else if (bank >= 0xC0 && main_bus_in_rom(s)) {
    s->stallCount++;
  }
}

// ---- The main CPU's view ----

__attribute__((hot)) uint8_t sa1_cpu_read(Sa1 *sa1, uint8_t bank, uint16_t a, uint8_t open_bus) {
  if (!sa1) return open_bus;
  Sa1 *s = sa1;
  s->openBus = open_bus;
  uint8_t v;
  if (io_bank(bank) && a >= 0x2200 && a < 0x2400) {
    if (a == 0x2300) {
      const uint8_t *r = s->reg;
      v = (uint8_t)((r[kSa1RegMsgToMain] & 15) | r[kSa1RegMainNmiSelect] << 4 | r[kSa1RegConvIrqPending] << 5 |
                    r[kSa1RegMainIrqSelect] << 6 | r[kSa1RegIrqToMainPending] << 7);
    } else {
      v = open_bus;
    }
  } else if (io_bank(bank) && a >= 0x3000 && a < 0x3800) {
    v = s->iram[a & 0x7FF];
  } else if (io_bank(bank) && a >= 0x6000 && a < 0x8000) {
    uint64_t p = ((uint64_t)s->reg[kSa1RegMainBwBlock] << 13) + (a & 0x1FFF);
    v = s->conv1Active ? conv1_read(s, p, open_bus) : bw_read(s, p, open_bus);
  } else if (bank >= 0x40 && bank <= 0x4F) {
    uint64_t p = (uint64_t)(bank & 0x0F) << 16 | a;
    v = s->conv1Active ? conv1_read(s, p, open_bus) : bw_read(s, p, open_bus);
  } else {
    v = rom_cpu_read(s, bank, a, open_bus);
  }
  s->openBus = v;
  return v;
}

void sa1_cpu_write(Sa1 *sa1, uint8_t bank, uint16_t a, uint8_t value) {
  if (!sa1) return;
  Sa1 *s = sa1;
  s->openBus = value;
  if (io_bank(bank) && a >= 0x2200 && a < 0x2400) {
    main_reg_write(s, a, value);
  } else if (io_bank(bank) && a >= 0x3000 && a < 0x3800) {
    if (s->reg[kSa1RegMainIramWrite] >> ((a >> 8) & 7) & 1) s->iram[a & 0x7FF] = value;
  } else if (io_bank(bank) && a >= 0x6000 && a < 0x8000) {
    bw_write(s, ((uint64_t)s->reg[kSa1RegMainBwBlock] << 13) + (a & 0x1FFF), value);
  } else if (bank >= 0x40 && bank <= 0x4F) {
    bw_write(s, (uint64_t)(bank & 0x0F) << 16 | a, value);
  }
}

__attribute__((hot)) uint8_t *sa1_cpu_memory_ptr(Sa1 *sa1, uint8_t bank, uint16_t a) {
  if (!sa1) return nullptr;
  Sa1 *s = sa1;
  const bool bw = s->bwram && s->bwramSize;
  if (io_bank(bank) && a < 0x8000) {
    if (a >= 0x3000 && a < 0x3800) return &s->iram[a & 0x7FF];
    if (a >= 0x6000 && bw)
      return &s->bwram[reduce(((uint64_t)s->reg[kSa1RegMainBwBlock] << 13) + (a & 0x1FFF), s->bwramSize)];
    return nullptr;
  }
  if (bank >= 0x40 && bank <= 0x4F) return bw ? &s->bwram[reduce((uint64_t)(bank & 0x0F) << 16 | a, s->bwramSize)] : nullptr;
  if (vector_substitute(s, bank, a) >= 0) return nullptr;
  if (!s->rom || s->romSize == 0) return nullptr;
  int64_t r = rom_offset(s, bank, a);
  return r < 0 ? nullptr : &s->rom[reduce((uint64_t)r, s->romSize)];
}

int sa1_cpu_irq_pending(Sa1 *sa1) {
  if (!sa1) return 0;
  const uint8_t *r = sa1->reg;
  return (r[kSa1RegMainIrqEnable] && r[kSa1RegIrqToMainPending]) ||
         (r[kSa1RegMainConvIrqEnable] && r[kSa1RegConvIrqPending]);
}

// ---- Catching up ----

__attribute__((hot)) void sa1_sync(Sa1 *sa1, uint64_t target) {
  if (!sa1) return;
  Sa1 *s = sa1;
  Interp816 *c = s->core;
  const bool main_rom = main_bus_in_rom(s);
  while (s->clock < target) {
    if (s->reg[kSa1RegReset] || s->reg[kSa1RegWait]) {
      // Held: the timer still runs, two master clocks per pass; nothing
      // else moves, so the passes up to the target go at once.
      const uint64_t passes = (target - s->clock + 1) / 2;
      s->clock += 2 * passes;
      timer_tick(s, 2 * passes);
      continue;
    }
    s->vectorOverride = 0;
    const bool irq_level = !nmi_level(s) && irq_request(s);
    if (nmi_level(s)) {
      s->vectorOverride = 1;
    } else if (irq_level) {
      s->vectorOverride = 2;
      c->irq_line = 1;
    }
    // An interrupt the core is about to take enters through the SA-1's own
    // vector registers even when the level that raised it has dropped (an
    // IRQ whose pending bit was cleared under I = 1 is still taken later).
    if (c->nmi_pending)
      s->vectorOverride = 1;
    else if (c->irq_line && !c->i_flag)
      s->vectorOverride = 2;
    s->stallCount = 0;
    if (s->observer) observe(s);
    const bool hooked = s_instruction_hook && (!s_instruction_hook_gate || *s_instruction_hook_gate);
    // In the idle loop (a branch to itself in ROM, whose pass reads its two
    // bytes through the view) that nothing watches, with no interrupt to
    // take and no timer interrupt that could rise, every pass up to the
    // target is the one noted: they go at once, as that many steps would.
    if (s->spinKnown && ((uint32_t)c->PB << 16 | c->PC) == s->spinPc && c->e_flag == s->spinEmulation &&
        !hooked && !s->observer && !irq_level && !s->reg[kSa1RegTimerIrqEnable] && interp816_at_self_branch(c)) {
      const uint32_t stall = main_rom ? 2 : 0;  // both reads stall while the main CPU is on ROM
      const uint64_t clocks = 2 * ((uint64_t)s->spinCycles + stall);
      const uint64_t passes = (target - s->clock + clocks - 1) / clocks;
      interp816_repeat_steps(c, s->spinCycles, passes);
      take_view_reads_with(s, main_rom);
      s->stallCount = stall;
      s->clock += passes * clocks;
      timer_tick(s, passes * clocks);
      s->instructions += passes;
      s->vectorOverride = 0;
      continue;
    }
    const uint32_t pc24 = (uint32_t)c->PB << 16 | c->PC;
    uint8_t mx = 0, e = 0;
    if (hooked) {
      mx = (uint8_t)(c->m_flag * 2 + c->x_flag);
      e = c->e_flag;
    }
    // An opcode step (no interrupt entry, wait or stop step).
    const bool opcode_step = !(c->irq_line | c->nmi_pending | c->waiting | c->stopped);
    int cycles = interp816_runOpcode(c);
    take_view_reads_with(s, main_rom);
    if (cycles < 1) cycles = 1;
    if (hooked) s_instruction_hook(pc24, mx, e, (uint32_t)cycles);
    const uint64_t clocks = 2 * ((uint64_t)cycles + s->stallCount);
    s->clock += clocks;
    timer_tick(s, clocks);
    s->instructions++;
    s->vectorOverride = 0;
    // A pass of the idle loop: noted, so that the passes after it go at
    // once (below).
    if (opcode_step && ((uint32_t)c->PB << 16 | c->PC) == pc24 && (uint8_t)((pc24 >> 16) - 0x40) >= 0x20 &&
        interp816_at_self_branch(c)) {
      s->spinKnown = true;
      s->spinPc = pc24;
      s->spinEmulation = c->e_flag;
      s->spinCycles = (uint8_t)cycles;
    }
  }
}

// ---- Observer and counters ----

int sa1_set_observer(Sa1 *sa1, const uint32_t *addrs, uint64_t count, Sa1ObserverFn fn, void *user) {
  if (!sa1 || count > 4) return 0;
  if (!fn) {
    sa1->observer = nullptr;
    sa1->observerUser = nullptr;
    sa1->observerCount = 0;
    return 1;
  }
  if (!addrs || count == 0) return 0;
  for (uint64_t i = 0; i < count; i++)
    if (addrs[i] > 0xFFFFFF) return 0;
  for (uint64_t i = 0; i < count; i++) sa1->observerAddrs[i] = addrs[i];
  sa1->observerCount = count;
  sa1->observer = fn;
  sa1->observerUser = user;
  return 1;
}

void sa1_resume_at(Sa1 *sa1, uint64_t now) {
  if (!sa1) return;
  // A saved chip stands at most one instruction (with a whole DMA's stall)
  // past the machine; a larger gap means the machine's clock moved on.
  const uint64_t kOneStep = 2 * (255 + 2 * 65536ull);
  const uint64_t gap = sa1->clock > now ? sa1->clock - now : now - sa1->clock;
  if (gap > kOneStep) sa1->clock = now;
}

uint64_t sa1_instructions_executed(const Sa1 *sa1) { return sa1 ? sa1->instructions : 0; }
uint64_t sa1_master_clock(const Sa1 *sa1) { return sa1 ? sa1->clock : 0; }

// ---- Snapshot ----

namespace {

// Bytes of the register block that hold one bit.
bool reg_block_valid(const uint8_t *r) {
  static const uint8_t kFlags[] = {
      kSa1RegIrqToSa1,         kSa1RegWait,           kSa1RegReset,          kSa1RegNmiToSa1,
      kSa1RegMainIrqEnable,    kSa1RegMainConvIrqEnable, kSa1RegIrqToMain,   kSa1RegMainIrqSelect,
      kSa1RegMainNmiSelect,    kSa1RegIrqFromMainEnable, kSa1RegTimerIrqEnable, kSa1RegDmaIrqEnable,
      kSa1RegNmiFromMainEnable, kSa1RegTimerLinear,   kSa1RegVTimerEnable,   kSa1RegHTimerEnable,
      kSa1RegSa1BwBitmap,      kSa1RegMainBwWrite,    kSa1RegSa1BwWrite,     kSa1RegDmaEnable,
      kSa1RegDmaPriority,      kSa1RegDmaConvMode,    kSa1RegDmaConvType1,   kSa1RegDmaDest,
      kSa1RegConvEnd,          kSa1RegBitmap2bpp,     kSa1RegCumulative,     kSa1RegDivide,
      kSa1RegOverflow,         kSa1RegVbrAuto,        kSa1RegIrqToMainPending, kSa1RegConvIrqPending,
      kSa1RegIrqFromMainPending, kSa1RegTimerIrqPending, kSa1RegDmaIrqPending, kSa1RegNmiFromMainPending};
  for (uint8_t off : kFlags)
    if (r[off] > 1) return false;
  for (int i = 0; i < 4; i++)
    if (r[kSa1RegBankMapOn + i] > 1 || r[kSa1RegBankNumber + i] > 7) return false;
  if (r[kSa1RegMsgToSa1] > 15 || r[kSa1RegMsgToMain] > 15) return false;
  if (r[kSa1RegMainBwBlock] > 0x1F || r[kSa1RegSa1BwBlock] > 0x7F || r[kSa1RegBwProtect] > 15) return false;
  if (r[kSa1RegDmaSource] > 3 || r[kSa1RegConvWidth] > 5 || r[kSa1RegConvDepth] > 2) return false;
  if (r[kSa1RegVbrLength] < 1 || r[kSa1RegVbrLength] > 16 || r[kSa1RegVbrOffset] > 7) return false;
  // The 24-bit addresses and the 40-bit result leave their top bytes 0, as
  // do the bytes no register uses.
  static const uint8_t kZero[] = {7, 29, 59, 63, 67, 89, 94, 95, 101, 102, 103, 111,
                                  122, 123, 124, 125, 126, 127};
  for (uint8_t off : kZero)
    if (r[off] != 0) return false;
  return true;
}

}  // namespace

void sa1_saveload(Sa1 *sa1, RtlStateStream *stream) {
  if (!sa1 || !stream) return;
  Sa1 *s = sa1;
  if (stream->is_write) {
    interp816_saveload(s->core, stream);
    stream->transfer(stream, s->reg, sizeof(s->reg));
    stream->transfer(stream, s->iram, sizeof(s->iram));
    rtl_sl(stream, s->clock);
    rtl_sl(stream, s->instructions);
    rtl_sl(stream, s->hCounter);
    rtl_sl(stream, s->vCounter);
    rtl_sl(stream, s->rowCounter);
    rtl_sl(stream, s->conv1Active);
    rtl_sl(stream, s->openBus);
    rtl_sl(stream, s->vectorOverride);
    rtl_sl(stream, s->stallCount);
    rtl_sl(stream, s->cpuBusAddress);
    return;
  }
  // Everything is read into a staged copy and checked before any of it
  // reaches the live chip, so a damaged block leaves the chip as it was.
  take_view_reads(s);
  uint8_t core_block[kInterp816StateSize];
  stream->transfer(stream, core_block, sizeof(core_block));
  Sa1 staged;
  memcpy(&staged, s, sizeof(staged));
  stream->transfer(stream, staged.reg, sizeof(staged.reg));
  stream->transfer(stream, staged.iram, sizeof(staged.iram));
  rtl_sl(stream, staged.clock);
  rtl_sl(stream, staged.instructions);
  rtl_sl(stream, staged.hCounter);
  rtl_sl(stream, staged.vCounter);
  rtl_sl(stream, staged.rowCounter);
  rtl_sl(stream, staged.conv1Active);
  rtl_sl(stream, staged.openBus);
  rtl_sl(stream, staged.vectorOverride);
  rtl_sl(stream, staged.stallCount);
  rtl_sl(stream, staged.cpuBusAddress);
  if (stream->failed) return;
  const bool fields_ok = reg_block_valid(staged.reg) && staged.hCounter < 2048 && staged.vCounter < 512 &&
                         staged.rowCounter < 16 && staged.conv1Active <= 1 && staged.vectorOverride <= 2 &&
                         staged.cpuBusAddress <= 0xFFFFFF;
  if (!fields_ok) {
    RtlStateStreamFail(stream);
    return;
  }
  Interp816 core = *s->core;
  RtlStateStream inner = rtl_stream_memory_reader(core_block, sizeof(core_block));
  interp816_saveload(&core, &inner);
  if (inner.failed) {
    RtlStateStreamFail(stream);
    return;
  }
  // The core keeps its callbacks: only its registers came from the block.
  *s->core = core;
  memcpy(s->reg, staged.reg, sizeof(s->reg));
  memcpy(s->iram, staged.iram, sizeof(s->iram));
  s->clock = staged.clock;
  s->instructions = staged.instructions;
  s->hCounter = staged.hCounter;
  s->vCounter = staged.vCounter;
  s->rowCounter = staged.rowCounter;
  s->conv1Active = staged.conv1Active;
  s->openBus = staged.openBus;
  s->vectorOverride = staged.vectorOverride;
  s->stallCount = staged.stallCount;
  s->cpuBusAddress = staged.cpuBusAddress;
  interp816_forget_views(s->core);
}

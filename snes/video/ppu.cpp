// PPU record, register semantics, VRAM/CGRAM/OAM ports, the "PPU0" snapshot
// block and the rollback residue.
#include "snes/video/ppu.h"

#include <bit>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/record_fields.h"
#include "platform/state_stream.h"
#include "snes/snes.h"

static_assert(std::endian::native == std::endian::little,
              "the snapshot block and residue are little-endian images of the record");

// The register block is a format: offsets are fixed.
static_assert(offsetof(Ppu, inidisp) == 0);
static_assert(offsetof(Ppu, bgsc) == 6);
static_assert(offsetof(Ppu, bg12nba) == 10);
static_assert(offsetof(Ppu, setini) == 13);
static_assert(offsetof(Ppu, bgHofs) == 14);
static_assert(offsetof(Ppu, bgVofs) == 22);
static_assert(offsetof(Ppu, m7a) == 30);
static_assert(offsetof(Ppu, m7x) == 38);
static_assert(offsetof(Ppu, m7hofs) == 42);
static_assert(offsetof(Ppu, fixedColor) == 46);
static_assert(offsetof(Ppu, wsel) == 48);
static_assert(offsetof(Ppu, wh) == 52);
static_assert(offsetof(Ppu, wbglog) == 56);
static_assert(offsetof(Ppu, tm) == 58);
static_assert(offsetof(Ppu, cgadsub) == 62);
static_assert(offsetof(Ppu, cgwsel) == 63);
static_assert(offsetof(Ppu, vramAddr) == 64);
// The memories follow each other without gaps, in snapshot order.
static_assert(offsetof(Ppu, oam) == offsetof(Ppu, cgram) + 512);
static_assert(offsetof(Ppu, highOam) == offsetof(Ppu, oam) + 512);
static_assert(offsetof(Ppu, vram) == offsetof(Ppu, highOam) + 32);
static_assert(sizeof(((Ppu *)nullptr)->vram) + offsetof(Ppu, vram) - offsetof(Ppu, cgram) ==
              kPpuMemoriesSize);
static_assert(kPpuSnapshotPayloadSize == kPpuRegBlockSize + kPpuMemoriesSize);
static_assert(kPpuSnapshotBlockSize == 8 + kPpuSnapshotPayloadSize);

static_assert(sizeof(PpuRbResidue) == 920);
static_assert(offsetof(PpuRbResidue, lastLine) == 4);
static_assert(offsetof(PpuRbResidue, objXHistory) == 6);
static_assert(offsetof(PpuRbResidue, objIdentity) == 264);
static_assert(offsetof(PpuRbResidue, historyValid) == 776);
static_assert(offsetof(PpuRbResidue, edgeCounter) == 792);

static PpuVramWriteLogHook s_vram_write_hook = nullptr;

// ---------------------------------------------------------------------------
// Register block image

void ppu_regs_pack(const Ppu *p, uint8_t out[64]) {
  RecordPack pack{out};
  ppu_reg_fields(*p, pack);
}

void ppu_regs_unpack(Ppu *p, const uint8_t in[64]) {
  RecordUnpack unpack{in};
  ppu_reg_fields(*p, unpack);
  p->wselPad = 0;
}

// A register record the register path could have produced: the scroll and
// mode 7 fields never carry more bits than their registers hold, and the
// drawers derive memory addresses from them.
static bool regs_in_range(const Ppu &p) {
  for (int i = 0; i < 4; i++)
    if (p.bgHofs[i] > 0x3FF || p.bgVofs[i] > 0x3FF) return false;
  for (uint16_t v : {p.m7x, p.m7y, p.m7hofs, p.m7vofs})
    if (v > 0x1FFF) return false;
  return p.wselPad == 0;
}

// ---------------------------------------------------------------------------
// Life cycle

Ppu *ppu_init() {
  Ppu *p = (Ppu *)calloc(1, sizeof(Ppu));
  if (!p) return nullptr;
  p->historyOn = 1;
  p->lastLine = -1;
  return p;
}

void ppu_free(Ppu *p) { free(p); }

void ppu_reset(Ppu *p) {
  if (!p) return;
  // Everything outside the render state is cleared; the render state keeps
  // its host bindings and render flags so drawing continues after a reset.
  uint8_t *base = (uint8_t *)p;
  const size_t r0 = offsetof(Ppu, render);
  const size_t r1 = r0 + sizeof(PpuRenderState);
  memset(base, 0, r0);
  memset(base + r1, 0, sizeof(Ppu) - r1);
  PpuRenderStateReset(&p->render);
  p->vramStep = 1;
  p->historyOn = 1;
  p->lastLine = -1;
}

// ---------------------------------------------------------------------------
// Snapshot block

void ppu_snapshot_head(uint8_t out[8]) {
  memcpy(out, "PPU0", 4);
  le_put32(out + 4, kPpuSnapshotPayloadSize);
}

bool ppu_snapshot_head_matches(const uint8_t head[8]) {
  uint8_t want[8];
  ppu_snapshot_head(want);
  return memcmp(head, want, sizeof(want)) == 0;
}

void ppu_saveload(Ppu *p, RtlStateStream *s) {
  uint8_t header[8];
  ppu_snapshot_head(header);
  uint8_t regs[64];
  uint8_t *mem = (uint8_t *)p->cgram;
  if (s->is_write) {
    ppu_regs_pack(p, regs);
    s->transfer(s, header, sizeof(header));
    s->transfer(s, regs, sizeof(regs));
    s->transfer(s, mem, kPpuMemoriesSize);
    return;
  }
  // Loading: everything is judged before anything is taken, so a short or
  // rejected block leaves the record as it was; the memories are read where
  // they lie in a memory stream, else in a staging copy.
  static uint8_t s_staging[kPpuMemoriesSize];
  s->transfer(s, header, sizeof(header));
  s->transfer(s, regs, sizeof(regs));
  const uint8_t *staged = rtl_stream_take_in_place(s, kPpuMemoriesSize);
  if (!staged) {
    s->transfer(s, s_staging, kPpuMemoriesSize);
    staged = s_staging;
  }
  if (s->failed) return;
  // The registers are judged once unpacked, and put back when refused.
  uint8_t before[kPpuRegBlockSize];
  ppu_regs_pack(p, before);
  RecordUnpack unpack{regs};
  ppu_reg_fields(*p, unpack);
  if (!regs_in_range(*p)) {
    RecordUnpack back{before};
    ppu_reg_fields(*p, back);
    RtlStateStreamFail(s);
    return;
  }
  // The memories are CGRAM, OAM with its high table, then VRAM; only their
  // blocks that differ are written (a rollback load over the machine a frame
  // later changes little).
  const size_t vram_off = offsetof(Ppu, vram) - offsetof(Ppu, cgram);
  const size_t oam_off = offsetof(Ppu, oam) - offsetof(Ppu, cgram);
  static_assert(offsetof(Ppu, oam) - offsetof(Ppu, cgram) == sizeof(Ppu::cgram) &&
                    offsetof(Ppu, vram) - offsetof(Ppu, oam) == sizeof(Ppu::oam) + sizeof(Ppu::highOam) &&
                    offsetof(Ppu, vram) - offsetof(Ppu, cgram) + sizeof(Ppu::vram) == kPpuMemoriesSize,
                "the memories block is CGRAM, OAM, high OAM, VRAM");
  const bool cgram_changed = rtl_copy_changed(mem, staged, oam_off);
  const bool oam_changed = rtl_copy_changed(mem + oam_off, staged + oam_off, vram_off - oam_off);
  const bool vram_changed = rtl_copy_changed(mem + vram_off, staged + vram_off, sizeof(p->vram));
  if (vram_changed) p->vramWriteCount++;
  if (oam_changed) p->oamWriteCount++;
  if (cgram_changed) p->cgramWriteCount++;
}

// ---------------------------------------------------------------------------
// Latches, history, residue

uint8_t ppu_checkOverscan(Ppu *p) {
  p->overscanLatch = (p->setini >> 2) & 1;
  return p->overscanLatch;
}

uint8_t ppu_handleVblank(Ppu *p) {
  if (!(p->inidisp & 0x80)) {
    p->oamAddr = p->oamaddl;
    p->oamInHigh = p->oamaddh & 1;
    p->oamSecond = 0;
  }
  p->interlaceLatch = p->setini & 1;
  return p->interlaceLatch;
}

void PpuResetWidescreenOamHistory(Ppu *p) {
  if (!p) return;
  p->historyOn = 1;
  p->lastLine = -1;
  memset(p->objXHistory, 0, sizeof(p->objXHistory));
  memset(p->objIdentity, 0, sizeof(p->objIdentity));
  memset(p->historyValid, 0, sizeof(p->historyValid));
  memset(p->edgeCounter, 0, sizeof(p->edgeCounter));
}

void ppu_rb_residue_get(const Ppu *p, PpuRbResidue *r) {
  if (!p || !r) return;
  memset(r, 0, sizeof(*r));
  r->oamAddr = p->oamAddr;
  r->oamInHigh = p->oamInHigh;
  r->oamSecond = p->oamSecond;
  r->oamLatch = p->oamLatch;
  r->lastLine = p->lastLine;
  memcpy(r->objXHistory, p->objXHistory, sizeof(r->objXHistory));
  memcpy(r->objIdentity, p->objIdentity, sizeof(r->objIdentity));
  memcpy(r->historyValid, p->historyValid, sizeof(r->historyValid));
  memcpy(r->edgeCounter, p->edgeCounter, sizeof(r->edgeCounter));
}

static bool residue_in_range(const PpuRbResidue &r) {
  if (r.lastLine < -1 || r.lastLine > 224) return false;
  for (int i = 0; i < 128; i++)
    if (r.objXHistory[i] < -512 || r.objXHistory[i] > 527 || r.edgeCounter[i] > 4) return false;
  return true;
}

bool ppu_rb_residue_set(Ppu *p, const PpuRbResidue *r) {
  if (!p || !r || !residue_in_range(*r)) return false;
  p->oamAddr = r->oamAddr;
  p->oamInHigh = r->oamInHigh ? 1 : 0;
  p->oamSecond = r->oamSecond ? 1 : 0;
  p->oamLatch = r->oamLatch;
  p->lastLine = r->lastLine;
  memcpy(p->objXHistory, r->objXHistory, sizeof(r->objXHistory));
  memcpy(p->objIdentity, r->objIdentity, sizeof(r->objIdentity));
  memcpy(p->historyValid, r->historyValid, sizeof(r->historyValid));
  memcpy(p->edgeCounter, r->edgeCounter, sizeof(r->edgeCounter));
  return true;
}

void ppu_set_vram_write_log_hook(PpuVramWriteLogHook hook) { s_vram_write_hook = hook; }

// ---------------------------------------------------------------------------
// Ports

uint16_t ppu_vram_remap(uint8_t mode, uint16_t a) {
  switch (mode & 3) {
    case 1: a = (uint16_t)((a & 0xFF00) | ((a << 3) & 0xF8) | ((a >> 5) & 7)); break;
    case 2: a = (uint16_t)((a & 0xFE00) | ((a << 3) & 0x1F8) | ((a >> 6) & 7)); break;
    case 3: a = (uint16_t)((a & 0xFC00) | ((a << 3) & 0x3F8) | ((a >> 7) & 7)); break;
    default: break;
  }
  return a & 0x7FFF;
}

// One VRAM data-port byte. kWatched = false (a DMA run that nothing
// watches): the store without the neighbours' calls.
template <bool kWatched = true>
static void vram_data_write(Ppu *p, int high, uint8_t v) {
  uint16_t w = ppu_vram_remap(p->vramRemap, p->vramAddr);
  uint16_t word = high ? (uint16_t)((p->vram[w] & 0x00FF) | (v << 8))
                       : (uint16_t)((p->vram[w] & 0xFF00) | v);
  p->vram[w] = word;
  p->vramWriteCount++;
  if (kWatched) {
    if (s_vram_write_hook) s_vram_write_hook((uint16_t)(w * 2 + high), v);
    ppu_text_xlate_on_vram_write();
    WsShadowOnVramWrite(w, word);
  }
  if ((p->vramIncOnHigh ? 1 : 0) == high) p->vramAddr = (uint16_t)(p->vramAddr + p->vramStep);
}

static inline void cgram_data_write(Ppu *p, uint8_t v) {
  if (!p->cgramSecond) {
    p->cgramLatch = v;
    p->cgramSecond = 1;
  } else {
    p->cgram[p->cgramAddr] = (uint16_t)((v << 8) | p->cgramLatch);
    p->cgramWriteCount++;
    p->cgramAddr = (uint8_t)(p->cgramAddr + 1);
    p->cgramSecond = 0;
  }
}

static uint8_t vram_data_read(Ppu *p, int high) {
  uint16_t old = p->vramReadBuf;
  if ((p->vramIncOnHigh ? 1 : 0) == high) {
    p->vramReadBuf = p->vram[ppu_vram_remap(p->vramRemap, p->vramAddr)];
    p->vramAddr = (uint16_t)(p->vramAddr + p->vramStep);
  }
  return high ? (uint8_t)(old >> 8) : (uint8_t)old;
}

static void vram_prefetch(Ppu *p) { p->vramReadBuf = p->vram[ppu_vram_remap(p->vramRemap, p->vramAddr)]; }

// One step of the OAM port after a byte in the high table.
static void oam_high_step(Ppu *p) {
  if (p->oamSecond) {
    p->oamAddr = (uint8_t)(p->oamAddr + 1);
    if (p->oamAddr == 0) p->oamInHigh = 0;
  }
  p->oamSecond ^= 1;
}

static void oam_data_write(Ppu *p, uint8_t v) {
  if (p->oamInHigh) {
    p->highOam[((p->oamAddr & 15) * 2 + p->oamSecond) & 31] = v;
    p->oamWriteCount++;
    oam_high_step(p);
    return;
  }
  if (!p->oamSecond) {
    p->oamLatch = v;
  } else {
    p->oam[p->oamAddr] = (uint16_t)((v << 8) | p->oamLatch);
    p->oamWriteCount++;
    p->oamAddr = (uint8_t)(p->oamAddr + 1);
    if (p->oamAddr == 0) p->oamInHigh = 1;
  }
  p->oamSecond ^= 1;
}

static uint8_t oam_data_read(Ppu *p) {
  if (p->oamInHigh) {
    uint8_t v = p->highOam[((p->oamAddr & 15) * 2 + p->oamSecond) & 31];
    oam_high_step(p);
    return v;
  }
  uint16_t word = p->oam[p->oamAddr];
  uint8_t v;
  if (!p->oamSecond) {
    v = (uint8_t)word;
  } else {
    v = (uint8_t)(word >> 8);
    p->oamAddr = (uint8_t)(p->oamAddr + 1);
    if (p->oamAddr == 0) p->oamInHigh = 1;
  }
  p->oamSecond ^= 1;
  return v;
}

static void hscroll_write(Ppu *p, int n, uint8_t v) {
  p->bgHofs[n] = (uint16_t)(((v << 8) | (p->bgOfsLatch & 0xF8) | (p->bgHofsLatch & 7)) & 0x3FF);
  p->bgOfsLatch = v;
  p->bgHofsLatch = v;
}

static void vscroll_write(Ppu *p, int n, uint8_t v) {
  p->bgVofs[n] = (uint16_t)(((v << 8) | p->bgOfsLatch) & 0x3FF);
  p->bgOfsLatch = v;
}

static uint16_t m7_word(Ppu *p, uint8_t v) {
  uint16_t w = (uint16_t)((v << 8) | p->m7Latch);
  p->m7Latch = v;
  return w;
}

void ppu_write(Ppu *p, uint8_t reg, uint8_t v) {
  // The data ports change memory at once and are never replayed.
  if (reg <= 0x33 && reg != 0x04 && reg != 0x18 && reg != 0x19 && reg != 0x22)
    ppu_wlog_note_reg((uint16_t)(0x2100 + reg), v);
  if (g_snes && g_snes->ppu == p)
    ppu_rasterRecord((uint16_t)(0x2100 + reg), g_snes->beamLine, v);

  switch (reg) {
    case 0x00: p->inidisp = v; break;
    case 0x01: p->obsel = v; break;
    case 0x02:
      p->oamaddl = v;
      p->oamAddr = v;
      p->oamInHigh = p->oamaddh & 1;
      p->oamSecond = 0;
      break;
    case 0x03:
      p->oamaddh = v;
      p->oamInHigh = v & 1;
      p->oamAddr = p->oamaddl;
      p->oamSecond = 0;
      break;
    case 0x04: oam_data_write(p, v); break;
    case 0x05: p->bgmode = v; break;
    case 0x06:
      p->mosaic = v;
      p->mosaicStartLine = 0;
      break;
    case 0x07: case 0x08: case 0x09: case 0x0A: p->bgsc[reg - 0x07] = v; break;
    case 0x0B: p->bg12nba = v; break;
    case 0x0C: p->bg34nba = v; break;
    case 0x0D:
      p->m7hofs = m7_word(p, v) & 0x1FFF;
      hscroll_write(p, 0, v);
      break;
    case 0x0E:
      p->m7vofs = m7_word(p, v) & 0x1FFF;
      vscroll_write(p, 0, v);
      break;
    case 0x0F: hscroll_write(p, 1, v); break;
    case 0x10: vscroll_write(p, 1, v); break;
    case 0x11: hscroll_write(p, 2, v); break;
    case 0x12: vscroll_write(p, 2, v); break;
    case 0x13: hscroll_write(p, 3, v); break;
    case 0x14: vscroll_write(p, 3, v); break;
    case 0x15: {
      static const uint8_t kSteps[4] = {1, 32, 128, 128};
      p->vramStep = kSteps[v & 3];
      p->vramIncOnHigh = (v >> 7) & 1;
      p->vramRemap = (v >> 2) & 3;
      break;
    }
    case 0x16:
      p->vramAddr = (uint16_t)((p->vramAddr & 0xFF00) | v);
      vram_prefetch(p);
      break;
    case 0x17:
      p->vramAddr = (uint16_t)((p->vramAddr & 0x00FF) | (v << 8));
      vram_prefetch(p);
      break;
    case 0x18: vram_data_write(p, 0, v); break;
    case 0x19: vram_data_write(p, 1, v); break;
    case 0x1A: p->m7sel = v; break;
    case 0x1B: p->m7a = (int16_t)m7_word(p, v); break;
    case 0x1C: p->m7b = (int16_t)m7_word(p, v); break;
    case 0x1D: p->m7c = (int16_t)m7_word(p, v); break;
    case 0x1E: p->m7d = (int16_t)m7_word(p, v); break;
    case 0x1F: p->m7x = m7_word(p, v) & 0x1FFF; break;
    case 0x20: p->m7y = m7_word(p, v) & 0x1FFF; break;
    case 0x21:
      p->cgramAddr = v;
      p->cgramSecond = 0;
      break;
    case 0x22: cgram_data_write(p, v); break;
    case 0x23: case 0x24: case 0x25: p->wsel[reg - 0x23] = v; break;
    case 0x26: case 0x27: case 0x28: case 0x29: p->wh[reg - 0x26] = v; break;
    case 0x2A: p->wbglog = v; break;
    case 0x2B: p->wobjlog = v; break;
    case 0x2C: p->tm = v; break;
    case 0x2D: p->ts = v; break;
    case 0x2E: p->tmw = v; break;
    case 0x2F: p->tsw = v; break;
    case 0x30: p->cgwsel = v; break;
    case 0x31: p->cgadsub = v; break;
    case 0x32: {
      uint16_t c = p->fixedColor;
      uint16_t x = v & 0x1F;
      if (v & 0x80) c = (uint16_t)((c & ~(0x1F << 10)) | (x << 10));
      if (v & 0x40) c = (uint16_t)((c & ~(0x1F << 5)) | (x << 5));
      if (v & 0x20) c = (uint16_t)((c & ~0x1F) | x);
      p->fixedColor = c;
      break;
    }
    case 0x33: p->setini = v; break;
    default: break;
  }
}

template <bool kWatched>
static void data_port_bytes(Ppu *p, const uint8_t regs[4], uint8_t unit, const uint8_t *src, ptrdiff_t step,
                            uint32_t n) {
  for (; n != 0; n--, src += step, unit = (uint8_t)((unit + 1) & 3)) {
    const uint8_t v = *src;
    switch (regs[unit & 3]) {
      case 0x04: oam_data_write(p, v); break;
      case 0x18: vram_data_write<kWatched>(p, 0, v); break;
      case 0x19: vram_data_write<kWatched>(p, 1, v); break;
      default: cgram_data_write(p, v); break;  // $2122
    }
  }
}

// n bytes to the OAM port, as n oam_data_write calls would store them: in
// the low table, from a word's first byte, the pairs go in as whole words up
// to the table's end (the latch keeps the last pair's low byte); a lone byte
// and the high table go byte by byte.
static void oam_data_run(Ppu *p, const uint8_t *src, ptrdiff_t step, uint32_t n) {
  while (n != 0) {
    uint32_t words = p->oamInHigh || p->oamSecond ? 0 : 256u - p->oamAddr;
    if (words > n / 2) words = n / 2;
    if (words == 0) {
      oam_data_write(p, *src);
      src += step;
      n--;
      continue;
    }
    uint32_t addr = p->oamAddr;
    for (uint32_t i = 0; i < words; i++, src += 2 * step) p->oam[addr++] = (uint16_t)(src[0] | src[step] << 8);
    p->oamLatch = src[-2 * step];
    p->oamWriteCount += words;
    p->oamAddr = (uint8_t)addr;
    if (addr == 256) p->oamInHigh = 1;
    n -= 2 * words;
  }
}

void ppu_dma_data_port_run(Ppu *p, const uint8_t regs[4], uint8_t unit, const uint8_t *src, ptrdiff_t step,
                           uint32_t n) {
  if (n == 0) return;
  // Every unit to the OAM port (the usual sprite upload), which no hook
  // watches.
  uint32_t ports;
  memcpy(&ports, regs, 4);
  if (ports == 0x04040404u) {
    oam_data_run(p, src, step, n);
    return;
  }
  if (s_vram_write_hook || WsShadowWatchesVram()) {
    data_port_bytes<true>(p, regs, unit, src, step, n);
    return;
  }
  // The text layer's hook only marks VRAM changed: once for a run that
  // writes VRAM stands for its calls on every byte (nothing runs between).
  if (ppu_text_xlate_listening()) {
    bool vram = false;
    for (uint32_t i = 0; i < n && i < 4; i++) vram |= (regs[(unit + i) & 3] | 1) == 0x19;
    if (vram) ppu_text_xlate_on_vram_write();
  }
  // Low then high byte of each word with the step after the high one (the
  // usual VRAM upload): both bytes land in one word before the address moves.
  if (regs[0] == 0x18 && regs[1] == 0x19 && regs[2] == 0x18 && regs[3] == 0x19 && p->vramIncOnHigh) {
    if (unit & 1) {
      data_port_bytes<false>(p, regs, unit, src, step, 1);
      src += step;
      unit = (uint8_t)((unit + 1) & 3);
      n--;
    }
    const uint8_t remap = p->vramRemap, vstep = (uint8_t)p->vramStep;
    uint16_t addr = p->vramAddr;
    for (uint32_t pairs = n / 2; pairs != 0; pairs--, src += 2 * step) {
      p->vram[ppu_vram_remap(remap, addr)] = (uint16_t)(src[0] | src[step] << 8);
      addr = (uint16_t)(addr + vstep);
    }
    p->vramAddr = addr;
    p->vramWriteCount += n & ~1u;
    if (n & 1) data_port_bytes<false>(p, regs, unit, src, step, 1);
    return;
  }
  data_port_bytes<false>(p, regs, unit, src, step, n);
}

uint8_t ppu_read(Ppu *p, uint8_t reg) {
  switch (reg) {
    case 0x34: case 0x35: case 0x36: {
      int32_t prod = (int32_t)p->m7a * (int32_t)(int8_t)((uint16_t)p->m7b >> 8);
      return (uint8_t)(prod >> (8 * (reg - 0x34)));
    }
    case 0x37:
      if (g_snes) {
        p->hCounterLatch = (uint16_t)(g_snes->beamClock / 4);
        p->vCounterLatch = g_snes->beamLine;
      }
      p->hCounterSecond = 0;
      p->vCounterSecond = 0;
      p->countersLatched = 1;
      return 0;
    case 0x38: return oam_data_read(p);
    case 0x39: return vram_data_read(p, 0);
    case 0x3A: return vram_data_read(p, 1);
    case 0x3B: {
      uint16_t c = p->cgram[p->cgramAddr];
      uint8_t v;
      if (!p->cgramSecond) {
        v = (uint8_t)c;
      } else {
        v = (uint8_t)((c >> 8) & 0x7F);
        p->cgramAddr = (uint8_t)(p->cgramAddr + 1);
      }
      p->cgramSecond ^= 1;
      return v;
    }
    case 0x3C: {
      uint8_t v = p->hCounterSecond ? (uint8_t)((p->hCounterLatch >> 8) & 1) : (uint8_t)p->hCounterLatch;
      p->hCounterSecond ^= 1;
      return v;
    }
    case 0x3D: {
      uint8_t v = p->vCounterSecond ? (uint8_t)((p->vCounterLatch >> 8) & 1) : (uint8_t)p->vCounterLatch;
      p->vCounterSecond ^= 1;
      return v;
    }
    case 0x3E: return (uint8_t)(((p->timeOver & 1) << 7) | ((p->rangeOver & 1) << 6) | 1);
    case 0x3F: {
      uint8_t v = (uint8_t)(((p->fieldFlag & 1) << 7) | ((p->countersLatched & 1) << 6) | 3);
      p->countersLatched = 0;
      p->hCounterSecond = 0;
      p->vCounterSecond = 0;
      return v;
    }
    default: return 0;
  }
}

// The picture processor: its register block, the port latches behind
// $2100-$213F, VRAM/CGRAM/OAM, the snapshot block and the rollback residue;
// and the register write log with raster record/replay (ppu_raster.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "snes/video/ppu_render.h"

struct RtlStateStream;

struct Ppu {
  // Register block: 64 bytes whose layout is a format (the snapshot block and
  // the raster base copy it byte for byte). Offsets are checked in ppu.cpp.
  uint8_t inidisp;    // 0  $2100
  uint8_t obsel;      // 1  $2101
  uint8_t oamaddl;    // 2  $2102
  uint8_t oamaddh;    // 3  $2103
  uint8_t bgmode;     // 4  $2105
  uint8_t mosaic;     // 5  $2106
  uint8_t bgsc[4];    // 6  $2107-$210A
  uint8_t bg12nba;    // 10 $210B
  uint8_t bg34nba;    // 11 $210C
  uint8_t m7sel;      // 12 $211A
  uint8_t setini;     // 13 $2133
  uint16_t bgHofs[4]; // 14 10 bits used
  uint16_t bgVofs[4]; // 22 10 bits used
  int16_t m7a;        // 30
  int16_t m7b;        // 32
  int16_t m7c;        // 34
  int16_t m7d;        // 36
  uint16_t m7x;       // 38 13 bits
  uint16_t m7y;       // 40 13 bits
  uint16_t m7hofs;    // 42 13 bits
  uint16_t m7vofs;    // 44 13 bits
  uint16_t fixedColor;  // 46 BGR555
  uint8_t wsel[3];    // 48 W12SEL, W34SEL, WOBJSEL
  uint8_t wselPad;    // 51 always 0: offsets 48-51 read as one 32-bit word
  uint8_t wh[4];      // 52 $2126-$2129
  uint8_t wbglog;     // 56
  uint8_t wobjlog;    // 57
  uint8_t tm;         // 58
  uint8_t ts;         // 59
  uint8_t tmw;        // 60
  uint8_t tsw;        // 61
  uint8_t cgadsub;    // 62 $2131 (before CGWSEL)
  uint8_t cgwsel;     // 63 $2130

  // Port latches and status (not in the snapshot block).
  uint16_t vramAddr;      // word address, unremapped
  uint8_t vramIncOnHigh;  // VMAIN bit 7
  uint8_t vramRemap;      // VMAIN bits 2-3
  uint8_t vramStep;       // 1, 32 or 128
  uint16_t vramReadBuf;   // prefetched word
  uint8_t cgramAddr;
  uint8_t cgramSecond;
  uint8_t cgramLatch;
  uint8_t oamAddr;
  uint8_t oamInHigh;
  uint8_t oamSecond;
  uint8_t oamLatch;
  uint8_t timeOver;       // set by the compositor, cleared at line 0
  uint8_t rangeOver;
  uint8_t bgOfsLatch;
  uint8_t bgHofsLatch;
  uint8_t m7Latch;
  uint8_t mosaicStartLine;
  int32_t m7StartX;       // kept by the per-pixel renderer
  int32_t m7StartY;
  uint8_t fieldFlag;
  uint8_t overscanLatch;
  uint8_t interlaceLatch;
  uint16_t hCounterLatch;
  uint16_t vCounterLatch;
  uint8_t hCounterSecond;
  uint8_t vCounterSecond;
  uint8_t countersLatched;

  // Sprite-position history: the compositor maintains it, the rollback
  // residue carries it.
  uint8_t historyOn;
  int16_t lastLine;             // -1: rebuild
  int16_t objXHistory[128];
  uint32_t objIdentity[128];
  uint8_t historyValid[16];     // one bit per sprite
  uint8_t edgeCounter[128];

  // Everything the compositor keeps beyond the registers and memories:
  // bindings, render flags, widescreen settings, line buffers, tables.
  PpuRenderState render;

  uint32_t vramWriteCount;  // +1 per VRAM data-port write or changing load
  uint32_t oamWriteCount;   // +1 per OAM data-port write or changing load
  uint32_t cgramWriteCount; // +1 per CGRAM data-port word or changing load

  // The memories, contiguous and in snapshot order (66592 bytes).
  uint16_t cgram[256];      // bit 15 kept as written
  uint16_t oam[256];        // low table
  uint8_t highOam[32];      // two bits per sprite: X bit 8, size
  uint16_t vram[32768];
};

// The rollback residue: what the snapshot block leaves out. 920 bytes,
// little-endian, layout fixed.
struct PpuRbResidue {
  uint8_t oamAddr;
  uint8_t oamInHigh;
  uint8_t oamSecond;
  uint8_t oamLatch;
  int16_t lastLine;
  int16_t objXHistory[128];
  uint8_t pad[2];
  uint32_t objIdentity[128];
  uint8_t historyValid[16];
  uint8_t edgeCounter[128];
};

// One logged register write.
struct PpuWriteLogEntry {
  uint32_t frame;   // snes_frame_counter at the write
  int16_t line;
  uint16_t addr;    // $2100-$2133 or $420C
  uint8_t value;
  uint8_t source;   // 0 cpu, 1 dma, 2 hdma, 3 replay
};

enum : uint32_t {
  kPpuSnapshotBlockSize = 66664,   // "PPU0", payload size, payload
  kPpuSnapshotPayloadSize = 66656, // register block + memories
  kPpuRegBlockSize = 64,
  kPpuMemoriesSize = 66592,
  kPpuWriteLogSize = 131072,
  kPpuRasterFieldCapacity = 4096,
};

// Source tags of register writes.
enum : uint8_t {
  kPpuSrcCpu = 0,
  kPpuSrcDma = 1,
  kPpuSrcHdma = 2,
  kPpuSrcReplay = 3,
};

// Called with a VRAM byte address (even low, odd high) and the byte written.
typedef void (*PpuVramWriteLogHook)(uint16_t byte_addr, uint8_t value);

// Source tag for the next register writes: the DMA engine sets 1, HDMA 2
// (0 after the transfer); replay sets 3 around its writes.
extern uint8_t g_ppu_wlog_src;

// Record, registers and memories.
Ppu *ppu_init();                 // zero-filled, historyOn = 1, lastLine = -1; null on failure
void ppu_free(Ppu *ppu);
void ppu_reset(Ppu *ppu);        // keeps the host bindings and render flags
void ppu_saveload(Ppu *ppu, RtlStateStream *stream);  // the "PPU0" block
// The block's 8-byte head ("PPU0", payload size little-endian), and whether
// 8 bytes are that head.
void ppu_snapshot_head(uint8_t out[8]);
bool ppu_snapshot_head_matches(const uint8_t head[8]);
void ppu_write(Ppu *ppu, uint8_t reg, uint8_t value);  // reg = low byte of $21xx
uint8_t ppu_read(Ppu *ppu, uint8_t reg);               // $34-$3F; others read 0
uint8_t ppu_checkOverscan(Ppu *ppu);
uint8_t ppu_handleVblank(Ppu *ppu);
void PpuResetWidescreenOamHistory(Ppu *ppu);
void ppu_rb_residue_get(const Ppu *ppu, PpuRbResidue *out);
// Refuses (false, nothing changed) a residue the compositor could not have
// left: a last line outside -1..224, a remembered sprite X outside
// -512..527 or an edge counter above 4.
bool ppu_rb_residue_set(Ppu *ppu, const PpuRbResidue *in);
void ppu_set_vram_write_log_hook(PpuVramWriteLogHook hook);

// VMAIN address remapping of a VRAM word address (result 15 bits).
uint16_t ppu_vram_remap(uint8_t remap_mode, uint16_t addr);

// Packs or unpacks the 64-byte register block as its little-endian image.
void ppu_regs_pack(const Ppu *ppu, uint8_t out[64]);
void ppu_regs_unpack(Ppu *ppu, const uint8_t in[64]);

// The register block's fields and their image offsets (see
// platform/record_fields.h); a reset clears the whole record.
template <class R, class Op>
void ppu_reg_fields(R &p, Op &op) {
  op.field(0, p.inidisp, 0);
  op.field(1, p.obsel, 0);
  op.field(2, p.oamaddl, 0);
  op.field(3, p.oamaddh, 0);
  op.field(4, p.bgmode, 0);
  op.field(5, p.mosaic, 0);
  for (size_t i = 0; i < 4; i++) op.field(6 + i, p.bgsc[i], 0);
  op.field(10, p.bg12nba, 0);
  op.field(11, p.bg34nba, 0);
  op.field(12, p.m7sel, 0);
  op.field(13, p.setini, 0);
  for (size_t i = 0; i < 4; i++) op.field(14 + 2 * i, p.bgHofs[i], 0);
  for (size_t i = 0; i < 4; i++) op.field(22 + 2 * i, p.bgVofs[i], 0);
  op.field(30, p.m7a, 0);
  op.field(32, p.m7b, 0);
  op.field(34, p.m7c, 0);
  op.field(36, p.m7d, 0);
  op.field(38, p.m7x, 0);
  op.field(40, p.m7y, 0);
  op.field(42, p.m7hofs, 0);
  op.field(44, p.m7vofs, 0);
  op.field(46, p.fixedColor, 0);
  for (size_t i = 0; i < 3; i++) op.field(48 + i, p.wsel[i], 0);
  op.field(51, p.wselPad, 0);
  for (size_t i = 0; i < 4; i++) op.field(52 + i, p.wh[i], 0);
  op.field(56, p.wbglog, 0);
  op.field(57, p.wobjlog, 0);
  op.field(58, p.tm, 0);
  op.field(59, p.ts, 0);
  op.field(60, p.tmw, 0);
  op.field(61, p.tsw, 0);
  op.field(62, p.cgadsub, 0);
  op.field(63, p.cgwsel, 0);
}

// Register write log (a ring of the newest 131072 writes).
void ppu_wlog_note_reg(uint16_t addr, uint8_t value);
int32_t ppu_wlog_position(int32_t *frame_out, int16_t *line_out);
// Called by ppu_runLine at the start of picture line `line`: writes made from
// now on carry line + 1 and the current frame.
void ppu_wlog_begin_line(int line);
uint32_t ppu_wlog_collect(uint32_t frame, PpuWriteLogEntry *out, uint32_t capacity,
                          bool *lost);

// Raster record/replay of mid-frame register writes.
void ppu_rasterBegin(Ppu *ppu);
void ppu_rasterFieldBoundary();
void ppu_rasterReset();
void ppu_rasterRecord(uint16_t addr, uint16_t line, uint8_t value);
void ppu_rasterRenderBegin(Ppu *ppu);
void ppu_rasterApplyLine(Ppu *ppu, int line);
int ppu_rasterTakeHdmaen(uint8_t *out);
// Ends a replay: the guest's registers come back (the replayed field's
// line-224 writes, then every write since the field boundary; a field that
// overflowed hands back the registers as they stood before the draw).
void ppu_rasterRenderEnd(Ppu *ppu);
// The record is host state that snapshots leave out: a copy goes with each
// run-ahead rollback, so that a frame run again after the roll back records
// into the fields it found the first time. Copies of at most
// ppu_rasterCopyBound() bytes; ppu_rasterCopySave returns the length used.
size_t ppu_rasterCopyBound();
size_t ppu_rasterCopySave(uint8_t *out);
void ppu_rasterCopyLoad(const uint8_t *in);
// JSON description of both fields; returns the length written (never more
// than size - 1).
int ppu_rasterDebugDump(char *buf, size_t size);

// Line codes of recorded writes: V-blank lines 225-261 are 0-36, picture
// lines 0-224 are 37-261, so codes sort writes in field order.
inline uint16_t ppu_raster_line_code(int line) {
  return (uint16_t)(line < 225 ? line + 37 : line - 225);
}
inline int ppu_raster_line_decode(uint16_t code) {
  return code <= 36 ? code + 225 : code - 37;
}

// Neighbours called on every VRAM data-port byte: the text translation
// layer's hook (the mod runtime's snes_text_xlate_on_vram_write_c, set when
// it starts; null: no translation layer listens, the resting form) and the
// shadow world. The text hook only marks VRAM changed, so a DMA run calls
// it once for all the VRAM bytes it writes.
typedef void (*PpuTextXlateHook)();
void ppu_set_text_xlate_hook(PpuTextXlateHook hook);
void ppu_text_xlate_on_vram_write();
void WsShadowOnVramWrite(uint16_t word_addr, uint16_t value);
// Whether either neighbour listens now (a hook is set, a shadow layer is
// live): a DMA run may leave their calls out while neither does.
bool ppu_text_xlate_listening();
bool WsShadowWatchesVram();

// The data ports a general DMA may write in one run: OAM ($2104), VRAM
// ($2118, $2119) and CGRAM ($2122). None of them is recorded for replay or
// noted in the write log, so a run is their port logic alone.
inline bool ppu_is_dma_data_port(uint8_t reg) {
  return reg == 0x04 || reg == 0x18 || reg == 0x19 || reg == 0x22;
}
// n bytes to the data ports, as n ppu_write calls would send them: byte i
// goes to port regs[(unit + i) & 3] (each one ppu_is_dma_data_port) and is
// read from src + i * step just before it is written.
void ppu_dma_data_port_run(Ppu *p, const uint8_t regs[4], uint8_t unit, const uint8_t *src, ptrdiff_t step,
                           uint32_t n);

// The DMA unit: eight channels programmed through $43x0-$43xB. A general
// DMA ($420B) completes inside the register write; HDMA ($420C) walks its
// tables one line at a time, driven by the frame driver's draw pass (or by
// the beam when beam HDMA is on). Every byte moves through the machine bus.
#pragma once

#include <cstddef>
#include <cstdint>

struct Snes;
struct RtlStateStream;

struct DmaChannel {
  uint8_t bAdr;          // $43x1: B-bus address (low byte of $21xx)
  uint16_t aAdr;         // $43x2/3: A-bus address; HDMA table start
  uint8_t srcBank;       // $43x4: A-bus bank; HDMA table bank
  uint16_t size;         // $43x5/6: byte count (0 = 65536); HDMA indirect address
  uint8_t indirectBank;  // $43x7
  uint16_t tableAddress; // $43x8/9: HDMA table position
  uint8_t lineCounter;   // $43xA: bit 7 = repeat
  uint8_t spareByte;     // $43xB and $43xF: stored and read back
  uint8_t dmaArmed;
  uint8_t hdmaEnabled;
  uint8_t mode;          // $43x0 bits 0-2
  uint8_t fixed;         // bit 3
  uint8_t dec;           // bit 4
  uint8_t bit5;          // bit 5: stored and read back
  uint8_t indirectMode;  // bit 6
  uint8_t fromB;         // bit 7: B to A (general DMA only)
  uint8_t hdmaDoTransfer;
  uint8_t hdmaTerminated;
  uint8_t unitIndex;     // 0..3
};

struct Dma {
  Snes *snes;
  uint8_t hdmaPendingInit;  // bit n: channel n enabled by HDMAEN, not yet initialised
  DmaChannel channels[8];
  uint32_t waitCounter;
  uint8_t busy;
};

// The snapshot block: eight 26-byte channel records, then the pacing counter
// and the busy flag (222 bytes; the older 216-byte form has them two bytes
// earlier). Image offsets and power-on values, see platform/record_fields.h.
constexpr size_t kDmaChannelImageSize = 26;
constexpr size_t kDmaBlockSize = 222;
constexpr size_t kDmaOldBlockSize = 216;

template <class R, class Op>
void dma_channel_fields(R &ch, Op &op, size_t at) {
  op.field(at + 0, ch.bAdr, 0xFF);
  op.pad(at + 1, 1);
  op.field(at + 2, ch.aAdr, 0xFFFF);
  op.field(at + 4, ch.srcBank, 0xFF);
  op.pad(at + 5, 1);
  op.field(at + 6, ch.size, 0xFFFF);
  op.field(at + 8, ch.indirectBank, 0xFF);
  op.pad(at + 9, 1);
  op.field(at + 10, ch.tableAddress, 0xFFFF);
  op.field(at + 12, ch.lineCounter, 0xFF);
  op.field(at + 13, ch.spareByte, 0xFF);
  op.flag(at + 14, ch.dmaArmed, 0);
  op.flag(at + 15, ch.hdmaEnabled, 0);
  op.field(at + 16, ch.mode, 7);
  op.flag(at + 17, ch.fixed, 1);
  op.flag(at + 18, ch.dec, 1);
  op.flag(at + 19, ch.indirectMode, 1);
  op.flag(at + 20, ch.fromB, 1);
  op.flag(at + 21, ch.bit5, 1);
  op.flag(at + 22, ch.hdmaDoTransfer, 0);
  op.flag(at + 23, ch.hdmaTerminated, 0);
  op.field(at + 24, ch.unitIndex, 0);
  op.pad(at + 25, 1);
}

template <class R, class Op>
void dma_fields(R &dma, Op &op, bool old_form = false) {
  for (size_t n = 0; n < 8; n++) dma_channel_fields(dma.channels[n], op, kDmaChannelImageSize * n);
  const size_t tail = 8 * kDmaChannelImageSize;
  const size_t wait_at = old_form ? tail : tail + 2;
  if (!old_form) op.pad(tail, 2);
  op.field(wait_at, dma.waitCounter, 0);
  op.flag(wait_at + 4, dma.busy, 0);
  op.pad(wait_at + 5, (old_form ? kDmaOldBlockSize : kDmaBlockSize) - (wait_at + 5));
}

// B-address offsets of the four bytes of a unit, per mode.
extern const uint8_t bAdrOffsets[8][4];
// Bytes per HDMA unit, per mode.
extern const uint32_t transferLength[8];
extern const uint8_t bytesPerUnit[8];

// (source bank, source address, PPU VRAM word address, byte count register)
typedef void (*DmaVramNotifyHook)(uint8_t bank, uint16_t addr, uint16_t vram_addr, uint16_t size);

// How a channel switched on mid-frame behaves at its next HDMA line:
// 0 loads its first entry (and transfers on the line after), 2 carries on from
// its current state, anything else keeps it silent until the next frame.
extern int32_t g_dma_hdma_midframe_inert;

// Host time and bytes of the general DMAs run (dma_run), kept while on is
// set: for benchmarks that weigh the DMA engine's share. Off, a run reads no
// clock.
struct DmaClock {
  bool on;
  uint64_t ns;
  uint64_t bytes;
};
// The clock so far, read-only.
const DmaClock &dma_clock();
// Switches the clock on from zero (on) or off, zeroed (off).
void dma_clock_restart(bool on);

Dma *dma_init(Snes *snes);
void dma_free(Dma *dma);
void dma_reset(Dma *dma);
// The 222-byte DMA block (or, when the stream holds one, the older 216-byte
// block).
void dma_saveload(Dma *dma, RtlStateStream *stream);

// True when the stream holds, 216 bytes ahead, the start of a PPU block: the
// DMA block there is the older 216-byte form.
bool dma_stream_holds_old_block(RtlStateStream *stream);

uint8_t dma_read(Dma *dma, uint16_t addr);
void dma_write(Dma *dma, uint16_t addr, uint8_t value);

// HDMAEN (hdma true) or MDMAEN start.
void dma_startDma(Dma *dma, uint8_t value, bool hdma);
// One step of the general DMA; false once it has finished.
bool dma_cycle(Dma *dma);
// The same step, without consulting busy.
void dma_doDma(Dma *dma);
// The whole general DMA: the state dma_cycle leaves once it returns false,
// without stepping through the waits one by one.
void dma_run(Dma *dma);
// One A-to-B byte.
void dma_transferByte(Dma *dma, uint16_t aAdr, uint8_t aBank, uint8_t bAdr, int channel);

// HDMA: frame start, one table entry, one line, and the first-line prime
// (the first line's values reach the PPU before line 1 is drawn).
void dma_initHdma(Dma *dma);
void dma_hdmaLoadDescriptor(Dma *dma, int channel);
void dma_doHdma(Dma *dma);
void dma_primeHdmaFirstLine(Dma *dma);

uint8_t dma_hdma_pending_init_get(const Dma *dma);
void dma_hdma_pending_init_set(Dma *dma, uint8_t bits);

// Estimate of a frame's HDMA time in master clocks.
uint64_t dma_hdmaMasterEstimate(const Dma *dma);
// 1 when a LoROM (or DSP-1 LoROM) A-to-B source at bank >= $80, address
// < $8000 is not ROM.
int dma_source_is_offmap(uint8_t cart_type, int from_b, uint8_t bank, uint16_t addr);
void dma_set_vram_notify_hook(DmaVramNotifyHook hook);

// Restarts the debug lines' budgets and the once-only unmapped-source report
// (tests).
void dma_diagnostics_reset();

// The emulated console: one record created once by snes_init and kept for the
// process. It owns the CPU register copy, the APU, the PPU, the DMA unit and
// the cartridge, and holds what belongs to the console itself: master clock,
// beam, interrupt enables and flags, multiplier and divider, auto-joypad
// state and the work-RAM port.
//
// Time is in master clocks: 1364 per line, 262 lines, 357368 per frame
// (NTSC only). Lines 0..224 are the drawn field; line 225 starts V-blank.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "snes/bus_globals.h"
#include "snes/cpu.h"

struct Apu;
struct Ppu;
struct Dma;
struct Cart;
struct RtlStateStream;

constexpr uint32_t kSnesClocksPerLine = 1364;
constexpr uint32_t kSnesLinesPerFrame = 262;
constexpr uint32_t kSnesClocksPerFrame = 1364 * 262;  // 357368

struct Snes {
  SnesCpu *cpuRegs;
  Apu *apu;
  Ppu *ppu;
  Dma *dma;
  Cart *cart;
  uint16_t padInput[2];      // live pad words of ports 1 and 2 (SnesPadBits)
  uint8_t padStrobe;         // bit 0 of the last $4016 write
  uint8_t padReadCount[2];   // serial reads since the last latch, up to 16
  uint16_t padLatch[2];      // pad words latched at the last strobe/auto-read
  uint32_t wramPortAddress;  // 17 bits used
  uint8_t *wram;             // 128 KiB, owned by the caller of snes_init
  uint8_t nmiFlag;
  uint64_t masterClock;
  // From here to divResult the snapshot stores one 96-byte block of fixed
  // layout (not this struct's image).
  uint16_t beamClock;  // 0..1363
  uint16_t beamLine;   // 0..261
  double apuOwed;      // APU clocks owed to the CPU side
  uint8_t hIrqEnable;
  uint8_t vIrqEnable;
  uint8_t nmiEnable;
  uint16_t htime;  // 9 bits
  uint16_t vtime;  // 9 bits
  uint8_t nmiDelivering;
  uint8_t irqFlag;
  // Statistics, read by nothing but the snapshot.
  uint32_t irqFiredCount;
  uint32_t irqMissedFrames;
  uint16_t irqMissedVtime;
  uint8_t irqFiredThisFrame;
  uint32_t irqPassedCount;
  uint32_t irqPassedKey;
  uint16_t irqPassedLine;
  uint16_t irqPassedBy;
  uint32_t vtimeLateCount;
  uint16_t vtimeLateValue;
  uint16_t vtimeLateLine;
  uint8_t vblankFlag;
  uint8_t hdmaBeamOff;  // 1: the beam neither starts nor runs HDMA
  uint8_t autoReadEnable;
  uint16_t autoReadBusy;  // master clocks left of the auto-joypad read
  uint8_t wrioBit7;
  uint8_t mulA;
  uint16_t mulResult;  // product, or remainder after a division
  uint16_t dividend;
  uint16_t divResult;
  // Set by run-ahead and turbo for frames the host does not show; the
  // machine itself never reads it.
  uint8_t hiddenFrame;
};

// The snapshot's machine block: 96 bytes (40 in the older form of versions 6
// and 7, which shares the first 26). Image offsets and power-on values, see
// platform/record_fields.h; the interrupt statistics and the beam switch are
// kept across a reset.
constexpr size_t kMachineBlockSize = 96;
constexpr size_t kMachineOldBlockSize = 40;

template <class R, class Op>
void snes_machine_head_fields(R &s, Op &op) {
  op.field(0, s.beamClock, 0);
  op.field(2, s.beamLine, 0);
  op.pad(4, 4);
  op.field(8, s.apuOwed, 0);
  op.field(16, s.hIrqEnable, 0);
  op.field(17, s.vIrqEnable, 0);
  op.field(18, s.nmiEnable, 0);
  op.pad(19, 1);
  op.field(20, s.htime, 0x01FF);
  op.field(22, s.vtime, 0x01FF);
  op.field(24, s.nmiDelivering, 0);
  op.field(25, s.irqFlag, 0);
}

template <class R, class Op>
void snes_machine_fields(R &s, Op &op) {
  snes_machine_head_fields(s, op);
  op.pad(26, 2);
  op.kept(28, s.irqFiredCount);
  op.kept(32, s.irqMissedFrames);
  op.kept(36, s.irqMissedVtime);
  op.kept(38, s.irqFiredThisFrame);
  op.pad(39, 1);
  op.kept(40, s.irqPassedCount);
  op.kept(44, s.irqPassedKey);
  op.kept(48, s.irqPassedLine);
  op.kept(50, s.irqPassedBy);
  op.kept(52, s.vtimeLateCount);
  op.kept(56, s.vtimeLateValue);
  op.kept(58, s.vtimeLateLine);
  op.pad(60, 20);
  op.field(80, s.vblankFlag, 0);
  op.kept(81, s.hdmaBeamOff);
  op.field(82, s.autoReadEnable, 0);
  op.pad(83, 1);
  op.field(84, s.autoReadBusy, 0);
  op.field(86, s.wrioBit7, 0);
  op.field(87, s.mulA, 0xFF);
  op.field(88, s.mulResult, 0xFE01);
  op.field(90, s.dividend, 0xFFFF);
  op.field(92, s.divResult, 0x0101);
  op.pad(94, 2);
}

// The older block (load only): what it lacks starts from 0.
template <class R, class Op>
void snes_machine_old_fields(R &s, Op &op) {
  snes_machine_head_fields(s, op);
  op.flag(26, s.vblankFlag, 0);
  op.flag(27, s.autoReadEnable, 0);
  op.field(28, s.autoReadBusy, 0);
  op.pad(30, 2);
  op.field(32, s.mulResult, 0xFE01);
  op.field(34, s.dividend, 0xFFFF);
  op.field(36, s.divResult, 0x0101);
  op.pad(38, 2);
}

// The one machine record (owned by the runtime, which creates it).
extern Snes *g_snes;

// Last value written to HDMAEN (also kept by the register dispatcher).
extern uint8_t g_tarvex_last_hdmaen;

typedef uint64_t (*MasterClockChargeHook)(Snes *snes, uint64_t clocks);
// addr: 17-bit work-RAM address; tag: "snes_write", "snes_write_mirror" or
// "wmdata".
typedef void (*WramWriteLogHook)(uint32_t addr, uint8_t value, const char *tag);

// Life cycle.
Snes *snes_init(uint8_t *wram);
void snes_reset(Snes *snes, bool hard);
void snes_free(Snes *snes);

// Beam and clock. snes_advance_beam moves the beam only (the result is the
// clocks advanced, short when a timer IRQ fired); snes_advance_master_cycles
// also adds the result to masterClock.
uint32_t snes_advance_beam(Snes *snes, uint32_t clocks);
uint32_t snes_advance_master_cycles(Snes *snes, uint32_t clocks);

// What a short advance looks at besides the machine: the beam hold
// (snes_beam_hold: 1 held, 0 not; one byte, so that a test of it is one
// compare of memory) and the raster IRQ switch, in the process-wide record.
extern uint8_t g_snes_beam_hold;

// The process-wide state (not part of any one machine) that the inline beam
// and APU catch-up paths read: the raster IRQ switch's off mark, written by
// snes_set_raster_irq_beam_enabled, and the catch-up's counts, written by
// snes_catchup_take (snes/apu_catchup.h) and read through snes_catchup_stats.
// No one else writes it.
struct SnesProcessState {
  uint8_t raster_irq_beam_off = 0;
  uint64_t catchup_calls = 0;
  uint64_t catchup_clocks = 0;
};
extern SnesProcessState g_snes_process;

// The auto-joypad read's busy time running down by s master clocks.
inline void snes_busy_countdown(Snes *snes, uint32_t s) {
  if (snes->autoReadBusy) snes->autoReadBusy = snes->autoReadBusy > s ? (uint16_t)(snes->autoReadBusy - s) : 0;
}

// Where the stretch of the line the beam stands in ends: H-blank's HDMA
// point on a drawn line while the beam runs HDMA, else the line's end. With
// beam HDMA off nothing happens at the HDMA point, so the stretch runs on.
inline uint32_t snes_stretch_end(const Snes *snes, uint32_t x, uint32_t line) {
  return line <= 224 && x < 1024 && !snes->hdmaBeamOff ? 1024 : 1364;
}

// The stretch end from x short of which the timer IRQ does nothing: one
// past the IRQ's position when it lies ahead (an advance fires it on passing
// it), x itself when an advance would note the position as passed, else
// end.
uint32_t snes_irq_stretch_end(const Snes *snes, uint32_t x, uint32_t line, uint32_t end);

// Where the stretch from the beam ends for an advance that only counts: the
// stretch's end, cut short by the timer IRQ while the beam tests it. The
// inline short advance and snes_count_only_room leave a timer IRQ to
// snes_sync_master_clock_beam, which counts up to this end.
uint32_t snes_count_only_end(const Snes *snes);

// The beam step of a short advance that stays inside one stretch of a line
// (short of its end), away from the auto-read start and with no raster IRQ
// to test: all snes_advance_beam would do is count. Returns false where it
// must run instead.
inline bool snes_advance_within_stretch(Snes *snes, uint64_t n) {
  const uint32_t x = snes->beamClock;
  const uint32_t line = snes->beamLine;
  const uint32_t end = snes_stretch_end(snes, x, line);
  if (x >= end || n >= end - x || (line == 225 && x == 0 && snes->autoReadEnable) ||
      (!g_snes_process.raster_irq_beam_off && (snes->hIrqEnable || snes->vIrqEnable)))
    return false;
  snes_busy_countdown(snes, (uint32_t)n);
  snes->beamClock = (uint16_t)(x + n);
  snes->vblankFlag = line > 224;
  snes->masterClock += n;
  return true;
}

// The advances n from here for which snes_sync_master_clock would take the
// short advance: those below the result (0: none). While the registers, the
// beam hold, the raster IRQ switch and the beam HDMA switch stay as they
// are, a run of such syncs leaves the machine as one sync to the last target
// does, so a caller may make them as one.
inline uint64_t snes_count_only_room(const Snes *snes) {
  if (g_snes_beam_hold) return 0;
  const uint32_t x = snes->beamClock;
  const uint32_t line = snes->beamLine;
  const uint32_t end = snes_stretch_end(snes, x, line);
  if (x >= end || (line == 225 && x == 0 && snes->autoReadEnable) ||
      (!g_snes_process.raster_irq_beam_off && (snes->hIrqEnable || snes->vIrqEnable)))
    return 0;
  return end - x;
}

void snes_sync_master_clock_beam(Snes *snes, uint64_t target);
// Brings the beam to the master clock target. Inline, since the interpreter
// syncs after every instruction and most advances stay in one stretch.
inline void snes_sync_master_clock(Snes *snes, uint64_t target) {
  if (g_snes_beam_hold) return;
  const uint64_t now = snes->masterClock;
  if (target == now || (target > now && snes_advance_within_stretch(snes, target - now))) return;
  snes_sync_master_clock_beam(snes, target);
}
uint32_t snes_master_clocks_until_line(const Snes *snes, int line);
uint32_t snes_master_clocks_until_irq(const Snes *snes);
int snes_next_irq_master(const Snes *snes, uint64_t now, uint64_t *out_time);
void snes_beam_hold(uint32_t hold);
// Called as a hold is taken, before it takes effect: whoever keeps the beam
// behind the master clock on its own (the interpreter's bridge) brings it
// up first, so that the hold freezes it where the CPU stands. Null: none.
void snes_set_beam_hold_hook(void (*hook)());
// Called by a store to NMITIMEN that turns the NMI on while the NMI flag
// (RDNMI bit 7) is set: the console enters the NMI at once. Null: none.
void snes_set_nmi_raise_hook(void (*hook)());
// Called after a store to NMITIMEN, HTIME or VTIME, which may bring the
// next IRQ closer. Null: none.
void snes_set_irq_timing_hook(void (*hook)());

// Switches and hooks.
void snes_set_hdma_beam_enabled(Snes *snes, bool enabled);
// Restarts the register trace's line budgets (tests).
void snes_reg_trace_reset();
void snes_set_raster_irq_beam_enabled(bool enabled);
void snes_set_master_clock_charge_hook(MasterClockChargeHook hook);
void snes_set_wram_write_log_hook(WramWriteLogHook hook);

// The APU ports as the B bus (DMA) reaches them go through the runtime's APU
// pacing, which registers itself here at bring-up: catch the APU up to the
// CPU (called with the APU lock held), let the port observers see a read,
// and queue a write for the APU cycle that matches the CPU. Null entries (a
// machine on its own) skip the catch-up and the observers and drop writes.
struct SnesApuPortHooks {
  void (*sync_locked)();
  uint8_t (*observe_read)(uint16_t addr, uint8_t value);
  int (*write)(uint16_t addr, uint8_t value);
};
void snes_set_apu_port_hooks(const SnesApuPortHooks *hooks);  // null clears
// A CPU read of APU port b ($40-$7F) for a caller that holds the APU lock
// and knows the catch-up hook would run nothing: the port's byte, the read
// observers and the audio trace's note, as the B bus's read leaves them.
uint8_t snes_apu_port_read_synced(Snes *snes, uint8_t b);

// Sees every general DMA as it starts (the state dump's DMA log); null: none.
typedef void (*SnesDmaRecordHook)(int channel, int direction, uint8_t bank, uint16_t addr, uint8_t b_addr,
                                  uint16_t size);
void snes_set_dma_record_hook(SnesDmaRecordHook hook);

// Save-RAM size that the mod runtime's plug-ins ask for on a board without
// its own (0: none); the mod runtime registers it when it starts.
typedef uint32_t (*SnesSyntheticSramSizeHook)();
void snes_set_synthetic_sram_size_hook(SnesSyntheticSramSizeHook hook);

// APU catch-up (caller holds the APU lock): runs the whole owed clocks, at
// most 10000 per call; returns what stays owed.
double snes_catchupApu(Snes *snes);
void snes_catchup_stats(uint64_t *out_calls, uint64_t *out_clocks);

// The machine's own bus (DMA, HDMA, vector reads, APU-port reads). Unmapped
// reads give 0: the open-bus byte belongs to the CPU state.
uint8_t snes_read(Snes *snes, uint32_t addr);
// The byte last on the data bus, where the CPU state keeps it: the runtime
// registers its cell (null: none, the byte reads 0). The DMA unit reads it
// where its A bus reaches nothing.
void snes_set_open_bus_cell(const uint8_t *cell);
uint8_t snes_open_bus_byte();
void snes_write(Snes *snes, uint32_t addr, uint8_t value);
void snes_writeBBus(Snes *snes, uint8_t addr, uint8_t value);
// $2100-$217F of the B bus: the PPU's and the APU's ports.
uint8_t snes_readBBusPorts(Snes *snes, uint8_t addr);
// The B bus read, inline for the DMA's byte loop: the ports, the work-RAM
// port $2180 (stepping its address), 0 above it.
inline uint8_t snes_readBBus(Snes *snes, uint8_t addr) {
  if (addr < 0x80) return snes_readBBusPorts(snes, addr);
  if (addr != 0x80) return 0;
  const uint8_t v = snes->wram[snes->wramPortAddress & 0x1FFFF];
  snes->wramPortAddress = (snes->wramPortAddress + 1) & 0x1FFFF;
  return v;
}
// n bytes to the work-RAM port $2180, as n snes_writeBBus calls would send
// them: byte i is read from src + i * step just before it is stored (src
// may point into work RAM, even where the port writes).
void snes_wmdata_run(Snes *snes, const uint8_t *src, ptrdiff_t step, uint32_t n);
// The 64 KiB of work RAM behind bank $7E or $7F when a write there does
// nothing but the store (no work-RAM write log, a board that ignores the
// bank), or null.
uint8_t *snes_wramBankForPlainWrites(Snes *snes, uint8_t bank);

// CPU-side registers: $4016/$4017 and $4200-$421F.
uint8_t snes_readReg(Snes *snes, uint16_t addr);
// The beam step of an HVBJOY read outside the interpreter: n master clocks
// without a masterClock change, timer IRQs, HDMA or statistics, so that a
// V-blank or H-blank poll makes progress.
void snes_hvbjoy_advance(Snes *snes, uint32_t n);
// What HVBJOY reads after a short advance of n master clocks from here that
// stays inside one stretch of the line (one snes_count_only_room allows):
// the advance leaves vblankFlag = line > 224, beamClock = x + n and the
// auto-read's busy time counted down by n.
// Inside a stretch x + n stays below 1364 and the line below 262, so both
// flags are single bits of one sum over the beam's word (clock low, line
// high): x + n > 1023 is its bit 10, and line > 224 bit 24 once 31 is added
// to the line. With only those two bits kept, one product by 2^20 + 2^13 + 1
// moves bit 10 to 23 beside bit 24, and shifted down by 17 they land on bits
// 7 and 6; the product's other images (bits 10 and 30, and those past bit 31,
// which 32 bits drop) fall outside the byte. The third term keeps the
// product one multiplication rather than a shift and an add.
static_assert(offsetof(Snes, beamLine) == offsetof(Snes, beamClock) + 2 && std::endian::native == std::endian::little,
              "the beam's clock and line form one word, clock low");
inline uint8_t snes_hvbjoy_after_count_only(const Snes *snes, uint64_t n) {
  uint32_t beam;
  memcpy(&beam, &snes->beamClock, 4);
  const uint32_t s = beam + (uint32_t)n + (31u << 16);
  const uint32_t flags = s & 0x01000400u;
  return (uint8_t)((uint8_t)((flags * 0x102001u) >> 17) + (n < snes->autoReadBusy));
}

// HVBJOY ($4212) as snes_readReg reads it, inline for the polling loops.
inline uint8_t snes_read_hvbjoy(Snes *snes) {
  if (!interp_apu_driving()) snes_hvbjoy_advance(snes, 64);
  return (uint8_t)(((snes->vblankFlag || snes->beamLine > 224) ? 0x80 : 0) | (snes->beamClock > 1023 ? 0x40 : 0) |
                   (snes->autoReadBusy ? 0x01 : 0));
}
void snes_writeReg(Snes *snes, uint16_t addr, uint8_t value);
// A store to the multiplier or divider ($4202-$4206) as snes_writeReg makes
// it, inline for the bus paths that take these stores on their own.
inline void snes_write_math_reg(Snes *snes, uint16_t addr, uint8_t v) {
  switch (addr) {
    case 0x4202:
      snes->mulA = v;
      break;
    case 0x4203:
      snes->mulResult = (uint16_t)(snes->mulA * v);
      break;
    case 0x4204:
      snes->dividend = (uint16_t)((snes->dividend & 0xFF00) | v);
      break;
    case 0x4205:
      snes->dividend = (uint16_t)((snes->dividend & 0x00FF) | v << 8);
      break;
    default:  // 0x4206
      if (v) {
        snes->divResult = (uint16_t)(snes->dividend / v);
        snes->mulResult = (uint16_t)(snes->dividend % v);
      } else {
        snes->mulResult = snes->dividend;
        snes->divResult = 0xFFFF;
      }
      break;
  }
}

// ROM loader: identifies the header and board, pads the image to a power of
// two and sizes save RAM. Returns true when loaded, false when refused (with
// a line on standard output).
bool snes_loadRom(Snes *snes, const uint8_t *data, size_t length);

// Largest image snes_loadRom accepts: 16 MiB plus a 512-byte copier header.
constexpr size_t kSnesRomMaxImage = 16u * 1024 * 1024 + 512;

// Snapshot sections of the whole machine, in both directions, following the
// version last set (6 to 10; 0 selects 10).
void snes_saveload(Snes *snes, RtlStateStream *stream);
void snes_saveload_set_version(int version);
int snes_saveload_get_version();

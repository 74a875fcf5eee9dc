// The emulated console: its record, master clock and beam timing, the bus, its registers and saveload.
//
// A stretch of a line, inside which a sync only counts (inline, and
// snes_count_only_room for a held beam), ends at H-blank's HDMA point only
// while the beam runs HDMA, else at the line's end. With a timer IRQ on, the
// out-of-line sync counts up to the IRQ's position (snes_count_only_end) and
// raises the IRQ itself for an advance ending one past it. A sync over one
// ordinary line end (not into V-blank nor the wrap, no timer IRQ to test, no
// beam HDMA) only counts and moves to the next line, while snes_advance_beam
// keeps to its steps.
//
// Sections, in file order: Life cycle; Beam; APU catch-up; Bus; CPU-side
// registers; Snapshot sections.
#include "snes/snes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/env_switches.h"
#include "platform/platform.h"
#include "platform/record_fields.h"
#include "platform/state_stream.h"
#include "snes/apu.h"
#include "snes/apu_catchup.h"
#include "snes/apu_lock.h"
#include "snes/audio_trace.h"
#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/coproc.h"
#include "snes/dma.h"
#include "snes/joypad.h"
#include "snes/msu1.h"
#include "snes/video/ppu.h"

uint8_t g_tarvex_last_hdmaen;

static int s_saveload_version = 10;
static MasterClockChargeHook s_master_clock_charge_hook;
static WramWriteLogHook s_wram_write_log_hook;
static SnesApuPortHooks s_apu_port_hooks;
static SnesDmaRecordHook s_dma_record_hook;
uint8_t g_snes_beam_hold;
SnesProcessState g_snes_process;
// Set by the beam when a timer IRQ fired during the current advance.
static bool s_irq_fired;
// Nesting of general DMA runs inside $420B writes.
static int s_gdma_depth;

// "TARVEX_REG_TRACE", read on the first NMITIMEN or MDMAEN write.
static int s_trace_nmitimen_lines;
static int s_trace_mdmaen_writes;

static inline bool reg_trace_on() { return env_switch_on(kEnvRegTrace); }

void snes_reg_trace_reset() { s_trace_nmitimen_lines = s_trace_mdmaen_writes = 0; }

// ---------------------------------------------------------------------------
// Life cycle.

Snes *snes_init(uint8_t *wram) {
  Snes *snes = (Snes *)calloc(1, sizeof(Snes));
  if (!snes) return nullptr;
  snes->wram = wram;
  snes->cpuRegs = cpu_init();
  snes->apu = apu_init();
  snes->dma = dma_init(snes);
  snes->ppu = ppu_init();
  snes->cart = cart_init(snes);
  if (!snes->cpuRegs || !snes->apu || !snes->dma || !snes->ppu || !snes->cart) {
    snes_free(snes);
    return nullptr;
  }
  return snes;
}

void snes_reset(Snes *snes, bool hard) {
  cart_reset(snes->cart);
  cpu_reset(snes->cpuRegs);
  apu_reset(snes->apu);
  dma_reset(snes->dma);
  ppu_reset(snes->ppu);
  ppu_rasterReset();
  if (hard && snes->wram) memset(snes->wram, 0, 0x20000);
  RecordReset reset;
  snes_machine_fields(*snes, reset);
  snes->wramPortAddress = 0;
  snes->nmiFlag = 0;
  snes->padStrobe = 0;
  snes->padReadCount[0] = snes->padReadCount[1] = 0;
  snes->padLatch[0] = snes->padLatch[1] = 0;
  joypad_reset_state();
  // WRIO is $FF after reset: both I/O lines high (RDIO reads them so, a
  // multitap selects its first pad pair) and bit 7 set, so the program's
  // first write with bit 7 clear latches the counters.
  snes->wrioBit7 = 1;
  joypad_write_iobit(snes, 0xFF);
}

void snes_free(Snes *snes) {
  if (!snes) return;
  cpu_free(snes->cpuRegs);
  apu_free(snes->apu);
  dma_free(snes->dma);
  ppu_free(snes->ppu);
  cart_free(snes->cart);
  free(snes);
}

// ---------------------------------------------------------------------------
// Beam.

static inline void auto_joypad_start(Snes *snes) {
  snes->autoReadBusy = 4224;
  joypad_auto_read(snes);
}


// IRQ position on this line, or -1.
static inline int irq_position(const Snes *snes, int line) {
  if (snes->hIrqEnable) {
    int p = 4 * snes->htime;
    if (p > 1363) return -1;
    if (snes->vIrqEnable && line != snes->vtime) return -1;
    return p;
  }
  if (snes->vIrqEnable && line == snes->vtime) return 0;
  return -1;
}

// An advance of n that crosses one line's end onto an ordinary line (neither
// the first of V-blank nor the wrap to line 0), from anywhere but the
// auto-read start, with no beam HDMA (and, the caller sees to it, no raster
// IRQ to test): what the
// beam's steps would do comes down to the count, the busy countdown (which
// sums over the steps) and the new line. Returns false, with nothing done,
// where the steps must run. Syncs take it; snes_advance_beam keeps to the
// steps.
static inline bool advance_onto_next_line(Snes *snes, uint64_t n) {
  const uint32_t x = snes->beamClock;
  const uint32_t line = snes->beamLine;
  if (n < 1364u - x || n >= 2728u - x || line == 224 || line == 261 || !snes->hdmaBeamOff ||
      (line == 225 && x == 0 && snes->autoReadEnable))
    return false;
  snes_busy_countdown(snes, (uint32_t)n);
  snes->beamClock = (uint16_t)(x + n - 1364);
  snes->beamLine = (uint16_t)(line + 1);
  snes->vblankFlag = line + 1 > 224;
  return true;
}

static inline uint32_t irq_stretch_end(const Snes *snes, uint32_t x, uint32_t line, uint32_t end) {
  const int p = irq_position(snes, (int)line);
  if (p < 0) return end;
  const uint32_t up = (uint32_t)p;
  if (up >= x) return up + 1 < end ? up + 1 : end;
  if (!snes->irqFiredThisFrame && (line << 16 | up) != snes->irqPassedKey) return x;
  return end;
}

uint32_t snes_irq_stretch_end(const Snes *snes, uint32_t x, uint32_t line, uint32_t end) {
  return irq_stretch_end(snes, x, line, end);
}

uint32_t snes_count_only_end(const Snes *snes) {
  const uint32_t x = snes->beamClock;
  const uint32_t line = snes->beamLine;
  const uint32_t end = snes_stretch_end(snes, x, line);
  if (g_snes_process.raster_irq_beam_off || !(snes->hIrqEnable || snes->vIrqEnable)) return end;
  return snes_irq_stretch_end(snes, x, line, end);
}

uint32_t snes_advance_beam(Snes *snes, uint32_t n) {
  uint32_t x = snes->beamClock;
  uint32_t line = snes->beamLine;
  uint32_t remaining = n;
  uint32_t advanced = 0;
  while (remaining > 0) {
    uint32_t s = 1364 - x;
    if (s > remaining) s = remaining;
    if (line <= 224 && x < 1024 && s > 1024 - x) s = 1024 - x;

    if (line == 225 && x == 0 && snes->autoReadEnable) auto_joypad_start(snes);
    snes_busy_countdown(snes, s);

    if (!g_snes_process.raster_irq_beam_off) {
      int p = irq_position(snes, (int)line);
      if (p >= 0) {
        uint32_t up = (uint32_t)p;
        if (x <= up && up < x + s) {
          snes->irqFlag = 1;
          snes->irqFiredCount++;
          snes->irqFiredThisFrame = 1;
          s_irq_fired = true;
          advanced += up - x + 1;
          x = up + 1;
          break;
        }
        if (up < x && !snes->irqFiredThisFrame) {
          uint32_t key = line << 16 | up;
          if (key != snes->irqPassedKey) {
            snes->irqPassedKey = key;
            snes->irqPassedCount++;
            snes->irqPassedLine = (uint16_t)line;
            snes->irqPassedBy = (uint16_t)(x - up);
          }
        }
      }
    }

    x += s;
    remaining -= s;
    advanced += s;

    if (!snes->hdmaBeamOff && line <= 224 && x == 1024) {
      snes->beamClock = (uint16_t)x;
      dma_doHdma(snes->dma);
    }

    if (x == 1364) {
      x = 0;
      line++;
      if (line == 225) {
        snes->nmiFlag = 1;
        // The field boundary reads the beam line.
        snes->beamLine = (uint16_t)line;
        snes->beamClock = 0;
        ppu_rasterFieldBoundary();
      } else if (line == 262) {
        line = 0;
        snes->nmiFlag = 0;
        snes->beamLine = 0;
        snes->beamClock = 0;
        if (!snes->hdmaBeamOff) dma_initHdma(snes->dma);
        if ((snes->hIrqEnable || snes->vIrqEnable) && !snes->irqFiredThisFrame) {
          snes->irqMissedFrames++;
          snes->irqMissedVtime = snes->vtime;
        }
        snes->irqFiredThisFrame = 0;
      }
    }
    // Chips called from here (HDMA, PPU) read the beam position.
    snes->beamClock = (uint16_t)x;
    snes->beamLine = (uint16_t)line;
  }
  snes->beamClock = (uint16_t)x;
  snes->beamLine = (uint16_t)line;
  snes->vblankFlag = line > 224;
  return advanced;
}

uint32_t snes_advance_master_cycles(Snes *snes, uint32_t clocks) {
  uint32_t adv = snes_advance_beam(snes, clocks);
  snes->masterClock += adv;
  return adv;
}

// Whole lines of a sync's advance to target that the beam's steps would only
// count: with no timer IRQ to test (the caller's irq_test) and no beam HDMA,
// the ends of lines but 224 and 261 do nothing else, so the beam moves on by
// as many lines as fit before the first of those, away from the auto-read
// start.
static inline void skip_plain_lines(Snes *snes, uint64_t target) {
  const uint32_t x = snes->beamClock;
  const uint32_t line = snes->beamLine;
  if (!snes->hdmaBeamOff || (line == 225 && x == 0 && snes->autoReadEnable)) return;
  const uint32_t last = line < 225 ? 224 : 261;
  if (line >= last) return;
  const uint64_t k = std::min<uint64_t>((target - snes->masterClock) / 1364, last - line);
  if (k == 0) return;
  snes_busy_countdown(snes, (uint32_t)k * 1364);
  snes->beamLine = (uint16_t)(line + k);
  snes->vblankFlag = line + k > 224;
  snes->masterClock += k * 1364;
}

// A sync's advance of n to target that the line-end shortcut did not take:
// with a timer IRQ to test (irq_test), inside the stretch, the count alone
// short of the IRQ's position, or the count and the IRQ when the advance
// ends one past it (where the beam's step stops); else the beam's steps.
// Out of line, so that the shortcut in front saves no registers.
static __attribute__((noinline)) void sync_beam_steps(Snes *snes, uint64_t target, uint64_t n, bool irq_test) {
  const uint32_t x = snes->beamClock;
  const uint32_t line = snes->beamLine;
  const uint32_t stretch_end = snes_stretch_end(snes, x, line);
  if (irq_test && n != 0 && x < stretch_end && n <= stretch_end - x &&
      !(line == 225 && x == 0 && snes->autoReadEnable)) {
    const int p = irq_position(snes, (int)line);
    const uint32_t up = (uint32_t)p;
    bool counts = n < stretch_end - x;
    if (p >= 0 && up >= x) {
      if (up + 1 == x + n) {
        // The step that reaches the position fires there and stops: its
        // busy countdown is the whole advance.
        snes_busy_countdown(snes, (uint32_t)n);
        snes->irqFlag = 1;
        snes->irqFiredCount++;
        snes->irqFiredThisFrame = 1;
        snes->beamClock = (uint16_t)(up + 1);
        snes->vblankFlag = line > 224;
        snes->masterClock = target;
        return;
      }
      counts = counts && up >= x + n;
    } else if (p >= 0 && !snes->irqFiredThisFrame && (line << 16 | up) != snes->irqPassedKey) {
      counts = false;  // the step notes the position as passed
    }
    if (counts) {
      snes_busy_countdown(snes, (uint32_t)n);
      snes->beamClock = (uint16_t)(x + n);
      snes->vblankFlag = line > 224;
      snes->masterClock = target;
      return;
    }
  }
  if (!irq_test) skip_plain_lines(snes, target);
  while (snes->masterClock < target) {
    uint64_t left = target - snes->masterClock;
    uint32_t piece = left > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)left;
    s_irq_fired = false;
    uint32_t adv = snes_advance_beam(snes, piece);
    snes->masterClock += adv;
    if (s_irq_fired || adv == 0) break;
  }
}

// The rest of snes_sync_master_clock: a clock going back, or an advance that
// leaves its stretch of the line (the hold and the short advance were
// looked at inline).
__attribute__((hot)) void snes_sync_master_clock_beam(Snes *snes, uint64_t target) {
  if (target < snes->masterClock) {
    snes->masterClock = target;
    return;
  }
  const uint64_t n = target - snes->masterClock;
  const bool irq_test = !g_snes_process.raster_irq_beam_off && (snes->hIrqEnable || snes->vIrqEnable);
  if (!irq_test && advance_onto_next_line(snes, n)) {
    snes->masterClock = target;
    return;
  }
  sync_beam_steps(snes, target, n, irq_test);
}

uint32_t snes_master_clocks_until_line(const Snes *snes, int line) {
  if (!snes || line < 0 || line > 261) return 0;
  if (snes->beamLine == line && snes->beamClock == 0) return 0;
  int lines = line - snes->beamLine;
  if (lines <= 0) lines += 262;
  return (uint32_t)lines * 1364 - snes->beamClock;
}

__attribute__((hot)) uint32_t snes_master_clocks_until_irq(const Snes *snes) {
  if (!snes || snes->irqFlag) return 0;
  const uint32_t p = 4u * snes->htime;
  const uint32_t x = snes->beamClock;
  const uint32_t line = snes->beamLine;
  const uint32_t vt = snes->vtime;
  auto lines_to_vtime = [&]() { return vt > line ? vt - line : vt + 262 - line; };
  if (snes->hIrqEnable && snes->vIrqEnable) {
    if (p > 1363 || vt > 261) return 0;
    if (line == vt) return x < p ? p - x : kSnesClocksPerFrame + p - x;
    return lines_to_vtime() * 1364 + p - x;
  }
  if (snes->hIrqEnable) {
    if (p > 1363) return 0;
    return x < p ? p - x : p + 1364 - x;
  }
  if (snes->vIrqEnable) {
    if (vt > 261) return 0;
    if (line == vt) return kSnesClocksPerFrame - x;
    return lines_to_vtime() * 1364 - x;
  }
  return 0;
}

int snes_next_irq_master(const Snes *snes, uint64_t now, uint64_t *out_time) {
  if (!snes || !out_time) return 0;
  const bool h = snes->hIrqEnable, v = snes->vIrqEnable;
  if (!h && !v) return 0;
  uint64_t p = h ? 4u * snes->htime : 0;
  if (h && p > 1363) return 0;
  const uint64_t x = snes->beamClock;
  if (h && !v) {
    *out_time = p >= x ? now + p - x : now + (1364 - x) + p;
    return 1;
  }
  if (snes->beamLine == snes->vtime) {
    if (h && p >= x) {
      *out_time = now + p - x;
      return 1;
    }
    if (!h && x == 0) {
      *out_time = now;
      return 1;
    }
  }
  uint64_t sum = 1364 - x;
  for (uint32_t step = 1; step <= 262; step++) {
    uint32_t l = (snes->beamLine + step) % 262;
    if (l == snes->vtime) {
      *out_time = now + sum + p;
      return 1;
    }
    sum += 1364;
  }
  return 0;
}

static void (*s_beam_hold_hook)();

void snes_beam_hold(uint32_t hold) {
  if (hold && s_beam_hold_hook) s_beam_hold_hook();
  g_snes_beam_hold = hold != 0;
}

void snes_set_beam_hold_hook(void (*hook)()) { s_beam_hold_hook = hook; }

static void (*s_nmi_raise_hook)();

void snes_set_nmi_raise_hook(void (*hook)()) { s_nmi_raise_hook = hook; }

static void (*s_irq_timing_hook)();

void snes_set_irq_timing_hook(void (*hook)()) { s_irq_timing_hook = hook; }

void snes_set_hdma_beam_enabled(Snes *snes, bool enabled) {
  snes->hdmaBeamOff = enabled ? 0 : 1;
}

void snes_set_raster_irq_beam_enabled(bool enabled) {
  g_snes_process.raster_irq_beam_off = enabled ? 0 : 1;
}

void snes_set_master_clock_charge_hook(MasterClockChargeHook hook) {
  s_master_clock_charge_hook = hook;
}

void snes_set_wram_write_log_hook(WramWriteLogHook hook) {
  s_wram_write_log_hook = hook;
}

void snes_set_apu_port_hooks(const SnesApuPortHooks *hooks) {
  s_apu_port_hooks = hooks ? *hooks : SnesApuPortHooks{};
}

void snes_set_dma_record_hook(SnesDmaRecordHook hook) {
  s_dma_record_hook = hook;
}

// ---------------------------------------------------------------------------
// APU catch-up.

double snes_catchupApu(Snes *snes) { return snes_catchup_owed(snes); }

void snes_catchup_stats(uint64_t *out_calls, uint64_t *out_clocks) {
  if (out_calls) *out_calls = g_snes_process.catchup_calls;
  if (out_clocks) *out_clocks = g_snes_process.catchup_clocks;
}

// ---------------------------------------------------------------------------
// Bus.

static inline bool io_bank(uint8_t bank) {
  return (bank & 0x40) == 0;
}

static inline void wram_store(Snes *snes, uint32_t off, uint8_t value, const char *tag) {
  snes->wram[off] = value;
  if (s_wram_write_log_hook) s_wram_write_log_hook(off, value, tag);
}

static const uint8_t *s_open_bus_cell;

void snes_set_open_bus_cell(const uint8_t *cell) { s_open_bus_cell = cell; }
uint8_t snes_open_bus_byte() { return s_open_bus_cell ? *s_open_bus_cell : 0; }

uint8_t snes_read(Snes *snes, uint32_t addr) {
  const uint8_t bank = (uint8_t)(addr >> 16);
  const uint16_t a = (uint16_t)addr;
  if (bank == 0x7E || bank == 0x7F) return snes->wram[(uint32_t)(bank - 0x7E) << 16 | a];
  if (io_bank(bank)) {
    if (a < 0x2000) return snes->wram[a];
    // The MSU-1 ports, for DMA as for the CPU: a read of the data port by
    // DMA takes the next byte of the data file (MSU-1 video streams).
    if (a <= 0x2007 && msu1_enabled()) return msu1_read(a);
    if (a >= 0x2100 && a < 0x2200) return snes_readBBus(snes, (uint8_t)a);
    if (a == 0x4016 || a == 0x4017 || (a >= 0x4200 && a < 0x4220)) return snes_readReg(snes, a);
    if (a >= 0x4300 && a < 0x4380) return dma_read(snes->dma, a);
  }
  return cart_read(snes->cart, bank, a);
}

// The I/O area of an I/O bank ($0000-$7FFF): the work-RAM mirror, the B
// bus, the CPU's registers, the joypad strobe and the DMA registers; the
// cartridge sees the write after them.
static __attribute__((noinline)) void io_area_write(Snes *snes, uint8_t bank, uint16_t a, uint8_t value) {
  if (a < 0x2000) {
    wram_store(snes, a, value, "snes_write_mirror");
  } else if (a >= 0x2100 && a < 0x2200) {
    snes_writeBBus(snes, (uint8_t)a, value);
  } else if (a >= 0x4200 && a < 0x4220) {
    snes_writeReg(snes, a, value);
  } else if (a == 0x4016) {
    joypad_write_strobe(snes, value);
  } else if (a >= 0x4300 && a < 0x4380) {
    dma_write(snes->dma, a, value);
    if (snes->cart && snes->cart->type == kCartSdd1 && snes->cart->sdd1)
      sdd1_dma_channel_write(snes->cart->sdd1, a, value);
  }
  if (cart_write_reaches(snes->cart, bank, a)) cart_write(snes->cart, bank, a, value);
}

// What follows a store to banks $7E/$7F: the write log and the cartridge.
static __attribute__((noinline)) void wram_bank_write_rest(Snes *snes, uint32_t off, uint8_t bank, uint16_t a,
                                                           uint8_t value) {
  if (s_wram_write_log_hook) s_wram_write_log_hook(off, value, "snes_write");
  if (cart_write_reaches(snes->cart, bank, a)) cart_write(snes->cart, bank, a, value);
}

// The common writes (work RAM without a write log, cartridge space) take no
// call beyond the cartridge's own; the rest go out of line.
void snes_write(Snes *snes, uint32_t addr, uint8_t value) {
  const uint8_t bank = (uint8_t)(addr >> 16);
  const uint16_t a = (uint16_t)addr;
  if (bank == 0x7E || bank == 0x7F) {
    const uint32_t off = (uint32_t)(bank - 0x7E) << 16 | a;
    snes->wram[off] = value;
    if (s_wram_write_log_hook || cart_write_reaches(snes->cart, bank, a))
      wram_bank_write_rest(snes, off, bank, a, value);
    return;
  }
  if (io_bank(bank) && a < 0x8000) {
    io_area_write(snes, bank, a, value);
    return;
  }
  // The cartridge sees every write and ignores what is outside its windows.
  if (cart_write_reaches(snes->cart, bank, a)) cart_write(snes->cart, bank, a, value);
}

uint8_t snes_apu_port_read_synced(Snes *snes, uint8_t b) {
  uint8_t v = snes->apu ? snes->apu->portToCpu[b & 3] : 0;
  if (s_apu_port_hooks.observe_read) v = s_apu_port_hooks.observe_read((uint16_t)(0x2100 + b), v);
  audio_trace_on_cpu_port_read(b & 3, v);
  return v;
}

static uint8_t apu_port_read(Snes *snes, uint8_t b) {
  RtlApuLock();
  if (s_apu_port_hooks.sync_locked) s_apu_port_hooks.sync_locked();
  const uint8_t v = snes_apu_port_read_synced(snes, b);
  RtlApuUnlock();
  return v;
}

uint8_t snes_readBBusPorts(Snes *snes, uint8_t b) {
  return b < 0x40 ? ppu_read(snes->ppu, b) : apu_port_read(snes, b);
}

uint8_t *snes_wramBankForPlainWrites(Snes *snes, uint8_t bank) {
  if ((uint8_t)(bank - 0x7E) >= 2 || s_wram_write_log_hook) return nullptr;
  // Neither save-RAM window of the plain boards reaches banks $7E/$7F.
  const Cart *cart = snes->cart;
  if (cart && cart->type != kCartNone && cart->type != kCartLoRom && cart->type != kCartHiRom) return nullptr;
  return snes->wram + ((uint32_t)(bank - 0x7E) << 16);
}

void snes_wmdata_run(Snes *snes, const uint8_t *src, ptrdiff_t step, uint32_t n) {
  for (; n != 0; n--, src += step) {
    wram_store(snes, snes->wramPortAddress & 0x1FFFF, *src, "wmdata");
    snes->wramPortAddress = (snes->wramPortAddress + 1) & 0x1FFFF;
  }
}

void snes_writeBBus(Snes *snes, uint8_t b, uint8_t value) {
  if (b < 0x40) {
    ppu_write(snes->ppu, b, value);
  } else if (b < 0x80) {
    if (s_apu_port_hooks.write) s_apu_port_hooks.write((uint16_t)(0x2100 + b), value);
  } else if (b == 0x80) {
    wram_store(snes, snes->wramPortAddress & 0x1FFFF, value, "wmdata");
    snes->wramPortAddress = (snes->wramPortAddress + 1) & 0x1FFFF;
  } else if (b == 0x81) {
    snes->wramPortAddress = (snes->wramPortAddress & 0x1FF00) | value;
  } else if (b == 0x82) {
    snes->wramPortAddress = (snes->wramPortAddress & 0x100FF) | (uint32_t)value << 8;
  } else if (b == 0x83) {
    snes->wramPortAddress = (snes->wramPortAddress & 0x0FFFF) | (uint32_t)(value & 1) << 16;
  }
}

// ---------------------------------------------------------------------------
// CPU-side registers.

// Out of line: the interpreter's polls skip it, and the register read they
// make stays a leaf without it.
__attribute__((noinline)) void snes_hvbjoy_advance(Snes *snes, uint32_t n) {
  uint32_t x = snes->beamClock;
  uint32_t line = snes->beamLine;
  while (n > 0) {
    uint32_t s = 1364 - x;
    if (s > n) s = n;
    if (line == 225 && x == 0 && snes->autoReadEnable) auto_joypad_start(snes);
    snes_busy_countdown(snes, s);
    x += s;
    n -= s;
    if (x == 1364) {
      x = 0;
      line++;
      snes->beamClock = 0;
      if (line == 225) {
        snes->nmiFlag = 1;
        snes->beamLine = (uint16_t)line;
        ppu_rasterFieldBoundary();
      } else if (line == 262) {
        line = 0;
        snes->nmiFlag = 0;
        snes->irqFiredThisFrame = 0;
      }
    }
    snes->beamClock = (uint16_t)x;
    snes->beamLine = (uint16_t)line;
  }
  snes->vblankFlag = line > 224;
}

uint8_t snes_readReg(Snes *snes, uint16_t addr) {
  switch (addr) {
    case 0x4016:
      return joypad_read_port(snes, 0);
    case 0x4017:
      return joypad_read_port(snes, 1);
    case 0x4210: {
      uint8_t bit7 = snes->nmiFlag ? 1 : (snes->nmiDelivering ? 1 : 0);
      snes->nmiFlag = 0;
      snes->nmiDelivering = 0;
      return (uint8_t)(bit7 << 7 | 0x02);
    }
    case 0x4211: {
      uint8_t v = snes->irqFlag ? 0x80 : 0;
      snes->irqFlag = 0;
      return v;
    }
    case 0x4212:
      return snes_read_hvbjoy(snes);
    case 0x4213:
      return joypad_read_iobit();
    case 0x4214:
      return (uint8_t)snes->divResult;
    case 0x4215:
      return (uint8_t)(snes->divResult >> 8);
    case 0x4216:
      return (uint8_t)snes->mulResult;
    case 0x4217:
      return (uint8_t)(snes->mulResult >> 8);
    default:
      if (addr >= 0x4218 && addr <= 0x421F) return joypad_auto_read_reg_addr(snes, addr);
      return 0;
  }
}

static void general_dma(Snes *snes, uint8_t v) {
  Dma *dma = snes->dma;
  if (v && reg_trace_on() && s_trace_mdmaen_writes < 30) {
    s_trace_mdmaen_writes++;
    for (int c = 0; c < 8; c++) {
      if (!(v & (1 << c))) continue;
      const DmaChannel &ch = dma->channels[c];
      fprintf(stderr, "[DMA_TRIG] ch%d bAdr=$%02X src=%02X:%04X size=$%04X\n", c, ch.bAdr, ch.srcBank, ch.aAdr,
              ch.size);
    }
  }
  uint32_t cost = 12;
  for (int c = 0; c < 8; c++) {
    if (!(v & (1 << c))) continue;
    const DmaChannel &ch = dma->channels[c];
    if (s_dma_record_hook) s_dma_record_hook(c, ch.fromB, ch.srcBank, ch.aAdr, ch.bAdr, ch.size);
    uint32_t n = ch.size ? ch.size : 65536;
    cost += 8 * (n + 1);
  }
  if (s_master_clock_charge_hook)
    s_master_clock_charge_hook(snes, cost);
  else
    snes->masterClock += snes_advance_beam(snes, cost);
  s_gdma_depth++;
  dma_startDma(dma, v, false);
  dma_run(dma);
  s_gdma_depth--;
}

// The stores that call out of the machine record (joypads, PPU, DMA, the
// trace), out of line so that the plain ones in front stay leaves.
static __attribute__((noinline)) void write_reg_calling(Snes *snes, uint16_t addr, uint8_t v) {
  switch (addr) {
    case 0x4016:
      joypad_write_strobe(snes, v);
      break;
    case 0x4200:
      snes->autoReadEnable = v & 1;
      if (!snes->autoReadEnable) snes->autoReadBusy = 0;
      snes->hIrqEnable = (v >> 4) & 1;
      snes->vIrqEnable = (v >> 5) & 1;
      if (reg_trace_on() && s_trace_nmitimen_lines < 20) {
        s_trace_nmitimen_lines++;
        fprintf(stderr, "[CPU_W] $4200=$%02X (NMI=%d IRQ_h=%d IRQ_v=%d AJR=%d)\n", v, (v >> 7) & 1, (v >> 4) & 1,
                (v >> 5) & 1, v & 1);
      }
      // Enabled while the flag is set, the NMI is raised by this store.
      if (!snes->nmiEnable && (v & 0x80) && (snes->nmiFlag || snes->nmiDelivering) && s_nmi_raise_hook)
        s_nmi_raise_hook();
      snes->nmiEnable = (v >> 7) & 1;
      if (!snes->hIrqEnable && !snes->vIrqEnable) snes->irqFlag = 0;
      if (s_irq_timing_hook) s_irq_timing_hook();
      break;
    case 0x4201:
      // A falling edge of bit 7 latches the PPU's H/V counters.
      if (!(v & 0x80) && snes->wrioBit7) ppu_read(snes->ppu, 0x37);
      snes->wrioBit7 = (v >> 7) & 1;
      joypad_write_iobit(snes, v);
      break;
    case 0x420B:
      // A general DMA cannot start another from inside its own transfer
      // (a B-to-A channel aimed at $420B would otherwise recurse without end).
      if (s_gdma_depth == 0) general_dma(snes, v);
      break;
    case 0x420C:
      g_tarvex_last_hdmaen = v;
      ppu_wlog_note_reg(0x420C, v);
      ppu_rasterRecord(0x420C, snes->beamLine, v);
      dma_startDma(snes->dma, v, true);
      break;
    default:
      break;
  }
}

void snes_writeReg(Snes *snes, uint16_t addr, uint8_t v) {
  switch (addr) {
    case 0x4202:
    case 0x4203:
    case 0x4204:
    case 0x4205:
    case 0x4206:
      snes_write_math_reg(snes, addr, v);
      break;
    case 0x4207:
      snes->htime = (uint16_t)((snes->htime & 0x100) | v);
      if (s_irq_timing_hook) s_irq_timing_hook();
      break;
    case 0x4208:
      snes->htime = (uint16_t)((snes->htime & 0xFF) | (v & 1) << 8);
      if (s_irq_timing_hook) s_irq_timing_hook();
      break;
    case 0x4209:
      snes->vtime = (uint16_t)((snes->vtime & 0x100) | v);
      if (snes->vIrqEnable && snes->beamLine <= 224 && snes->vtime < snes->beamLine) {
        snes->vtimeLateCount++;
        snes->vtimeLateValue = snes->vtime;
        snes->vtimeLateLine = snes->beamLine;
      }
      if (s_irq_timing_hook) s_irq_timing_hook();
      break;
    case 0x420A:
      snes->vtime = (uint16_t)((snes->vtime & 0xFF) | (v & 1) << 8);
      if (s_irq_timing_hook) s_irq_timing_hook();
      break;
    default:
      write_reg_calling(snes, addr, v);
      break;
  }
}

// ---------------------------------------------------------------------------
// Snapshot sections.

void snes_saveload_set_version(int version) {
  s_saveload_version = version == 0 ? 10 : version;
}

int snes_saveload_get_version() {
  return s_saveload_version;
}

namespace {

bool beam_in_range(uint16_t clock, uint16_t line) {
  return clock <= 1363 && line <= 261;
}

bool owed_in_range(double owed) {
  // Owed clocks are a small non-negative amount (the catch-up spends at most
  // 10000 a call); NaN or a negative value would never be paid off.
  return owed >= 0.0 && owed <= 1.0e12;
}

// A machine block is judged in a copy: a rejected one leaves the machine as
// it was.
bool machine_block_valid(const Snes &s) {
  return beam_in_range(s.beamClock, s.beamLine) && owed_in_range(s.apuOwed);
}

// The 96-byte machine block.
void machine_block(Snes *snes, RtlStateStream *stream) {
  uint8_t b[kMachineBlockSize];
  RecordPack pack{b};
  snes_machine_fields(*snes, pack);
  stream->transfer(stream, b, sizeof(b));
  if (!rtl_stream_loading(stream) || stream->failed) return;
  Snes staged = *snes;
  RecordUnpack unpack{b};
  snes_machine_fields(staged, unpack);
  if (!machine_block_valid(staged)) {
    RtlStateStreamFail(stream);
    return;
  }
  *snes = staged;
}

// The 40-byte machine block of versions 6 and 7 (load only).
void old_machine_block(Snes *snes, RtlStateStream *stream) {
  uint8_t b[kMachineOldBlockSize];
  memset(b, 0, sizeof(b));
  stream->transfer(stream, b, sizeof(b));
  if (!rtl_stream_loading(stream) || stream->failed) return;
  Snes staged = *snes;
  RecordClear clear;
  snes_machine_fields(staged, clear);
  RecordUnpack unpack{b};
  snes_machine_old_fields(staged, unpack);
  if (!machine_block_valid(staged)) {
    RtlStateStreamFail(stream);
    return;
  }
  *snes = staged;
}

// A loading stream must stand at a PPU block: its "PPU0" tag and payload
// length are checked before the block is read (the PPU block itself does
// not look at them). A stream without peek is judged by the transfers alone.
void expect_ppu_block(RtlStateStream *stream) {
  if (!rtl_stream_loading(stream) || stream->failed || !stream->peek) return;
  uint8_t head[8];
  if (!stream->peek(stream, 0, head, sizeof(head))) return;  // too short: the transfer fails
  if (!ppu_snapshot_head_matches(head)) RtlStateStreamFail(stream);
}

}  // namespace

void snes_saveload(Snes *snes, RtlStateStream *stream) {
  const int version = s_saveload_version;
  cpu_saveload(snes->cpuRegs, stream);
  apu_saveload(snes->apu, stream);
  // Versions up to 7 may carry the older DMA and machine blocks.
  const bool old_blocks = version <= 7 && dma_stream_holds_old_block(stream);
  dma_saveload(snes->dma, stream);
  if (old_blocks && !stream->failed) snes->dma->hdmaPendingInit = 0;
  expect_ppu_block(stream);
  ppu_saveload(snes->ppu, stream);
  cart_saveload(snes->cart, stream);
  if (version >= 6) (old_blocks ? old_machine_block : machine_block)(snes, stream);
  stream->transfer(stream, snes->wram, 0x20000);
  uint32_t port = snes->wramPortAddress;
  rtl_sl(stream, port);
  if (rtl_stream_loading(stream) && !stream->failed) {
    if (port > 0x1FFFF)
      RtlStateStreamFail(stream);
    else
      snes->wramPortAddress = port;
  }
  if (version >= 7) {
    rtl_sl(stream, snes->padStrobe);
    rtl_sl(stream, snes->padReadCount[0]);
    rtl_sl(stream, snes->padReadCount[1]);
    rtl_sl(stream, snes->padLatch[0]);
    rtl_sl(stream, snes->padLatch[1]);
  } else if (rtl_stream_loading(stream)) {
    snes->padStrobe = 0;
    snes->padReadCount[0] = snes->padReadCount[1] = 0;
    snes->padLatch[0] = snes->padLatch[1] = 0;
  }
  if (version >= 8) joypad_saveload(stream);
  // Before version 10 the NMI flag was not stored: it starts cleared.
  if (version >= 10)
    rtl_sl(stream, snes->nmiFlag);
  else if (rtl_stream_loading(stream))
    snes->nmiFlag = 0;
  snes->cpuRegs->e = 0;
}

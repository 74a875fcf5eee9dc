// Interpreter bridge, bus side: the interpreter's callbacks over the guest
// bus accessors, with per-instruction bus timing, the progress epochs and the
// watched-value cache the run core's idle tests rely on, the plain-ROM page
// table of the read path, the hand-over of interpreted time to the APU, and
// the rollback blob of what the bridge carries. All its state is one record,
// g_bridge_bus, which the run side reads on its step.
//
// The record's `carried` part is exactly what a rollback carries. With the
// beam held, a read of low work RAM through an I/O bank, or of a watched
// value, catches up neither registers nor beam; a read of $4210-$4217
// catches up only the beam, and of those the results $4214-$4217 leave a
// held beam held, as stores to $4202-$4206 do. HVBJOY read with the beam
// held is answered from the short advance the catch-up would make
// (snes_hvbjoy_after_count_only), the beam staying held. These held accesses
// leave the plain-ROM key fresh, since they cannot move the mapping. Each bus
// callback is a short front that calls nothing for its common cases (an
// unwatched work-RAM byte or word store, the next two bytes of work RAM as
// one host word, a read of low work RAM, a store to $4200-$421F, the status
// reads) and hands the rest to an out-of-line general path, so the fast path
// saves no registers.
//
// Sections, in file order:
//   Switches and small tests: the bridge's switches, bank and port tests
//   State transfer: the interpreter's registers into CpuState
//   APU hand-over: the held lock, what a step puts off, flushes, the sync
//     after a port write
//   Watched-value cache: watched values' slots and their reads
//   Byte reads: low RAM, plain-ROM pages, status and result registers
//   Byte stores: work RAM, internal registers, APU ports, held math stores
//   Word paths: word reads and stores of the I/O window and of work RAM
//   Timing, epochs and cache views: bus-time totals, epochs, frame reset
//   Rollback blob: InterpBridgeState saved, checked and loaded

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env_switches.h"
#include "runtime/apu_hand_over.h"
#include "runtime/apu_pacing.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_bridge_internal.h"
#include "runtime/rtl_io.h"
#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/cart.h"
#include "snes/interp816.h"
#include "snes/snes.h"

constinit BridgeBusState g_bridge_bus{};
constinit const uint64_t *const g_interp_master_deadline = &g_bridge_bus.carried.lle_master_deadline;

constexpr uint32_t kPortWriteReportMax = 131072;
constexpr uint32_t kPortWordReadReportMax = 256;

// ---- Switches and small tests ----

static int bridge_noapu() { return env_switch_on(kEnvInterpNoApu); }
static inline int regwrite_diag() { return env_switch_on(kEnvRegwriteDiag); }
static inline int apu_port_diag() { return env_switch_on(kEnvApuPortDiag); }

// Whether a work-RAM store may show the registers or the beam to a hook.
static inline bool wram_store_watched() { return g_cpu_hooks.g_cpu_wlog_gate || g_cpu_hooks.g_cpu_stage_window_store_hook; }

// The bridge's switches, read again from the environment on a reload.
static const EnvSwitchId kBridgeSwitches[] = {
    kEnvInterpNoApu, kEnvRegwriteDiag, kEnvApuPortDiag, kEnvInterpStepCap,
    kEnvLleApuFlushThresh, kEnvNoD9ff, kEnvNoPollgate, kEnvNoVblankFf,
    kEnvLleBounce, kEnvLleInterpTarget, kEnvTrapYield, kEnvWlogState, kEnvYieldStackDiag};

void bridge_bus_reload_switches() {
  for (EnvSwitchId id : kBridgeSwitches) env_switch_forget(id);
  // The "[regwrite]" switch is no longer known: the store gate waits for the
  // next check, and the running core asks for its store pages again.
  bridge_store_gate_shut();
  if (Interp816 *c = g_bridge_bus.view_core) interp816_forget_store_view(c);
}

static inline bool io_bank(uint8_t bank) { return (bank & 0x40) == 0; }
static inline bool apu_port(uint8_t bank, uint16_t a) {
  return io_bank(bank) && (uint16_t)(a - 0x2140) < 0x40;
}
static inline bool sdd1_board() {
  Snes *snes = g_snes;
  return snes && snes->cart && snes->cart->type == kCartSdd1;
}
// Registers whose value can change between two reads without a CPU write.
static inline bool watched_reg(uint16_t a) {
  return (uint16_t)(a - 0x2134) < 0x4C || (uint16_t)(a - 0x3000) < 0x300 ||
         a == 0x4016 || a == 0x4017 || a == 0x4212;
}

// ---- State transfer ----

void sync_interp_to_cpu(const Interp816 *c, CpuState *cpu) { bridge_sync_regs(c, cpu); }

// ---- APU hand-over ----

// The lock the lean steps keep between flushes (emulation thread only):
// while it is held, the flushes left until it is handed back (1 to
// kBridgeApuHeldFlushes), else 0, so that a flush tests both at once.
static bool s_apu_hold = false;
static int s_apu_held_left = 0;

__attribute__((hot)) bool bridge_apu_hold(bool on) {
  const bool was = s_apu_hold;
  s_apu_hold = on;
  if (!on && s_apu_held_left) {
    s_apu_held_left = 0;
    RtlApuUnlock();
  }
  return was;
}

// A held lock implies the hold: turning the hold off releases it.
static inline void apu_flush_lock() {
  if (s_apu_held_left) {
    if (--s_apu_held_left == 0) {
      RtlApuUnlock();
      RtlApuLock();
      s_apu_held_left = kBridgeApuHeldFlushes;
    }
    return;
  }
  RtlApuLock();
  if (s_apu_hold) s_apu_held_left = kBridgeApuHeldFlushes;
}

static inline void apu_flush_unlock() {
  if (!s_apu_hold) RtlApuUnlock();
}

// What a writing step leaves for later. Where the hand-over would do nothing
// the APU shows before it is next looked at, a writing step
// (bridge_apu_flush_at_step) does the hand-over's bookkeeping, so that the
// time owed, the last sync's clock and the debt stand as a flush leaves
// them, and leaves running the APU for later: a sync of the anchored APU to
// the CPU's master clock of then, or the whole owed clocks taken off the
// debt. The next flush, the port paths (rtl_sync_apu_to_cpu_locked,
// RtlApuWrite) and the run core, before its lean steps leave the
// interpreter, run it (bridge_apu_settle). The sync's clock is kApuNoSync
// where none is due (a clock no run reaches), so that a step leaving one
// makes one store.
constexpr uint64_t kApuNoSync = ~uint64_t{0};
static uint64_t s_apu_sync_master = kApuNoSync;
static int64_t s_apu_clocks_due = 0;

static inline bool apu_sync_due() { return s_apu_sync_master != kApuNoSync; }
static inline bool apu_settle_wanted() { return apu_sync_due() || s_apu_clocks_due != 0; }

// The owed clocks come first: they were taken before any anchor, which only a
// port write sets, and a port write settles first.
static __attribute__((noinline)) void apu_settle_locked_general() {
  Snes *const snes = g_snes;
  Apu *const apu = snes ? snes->apu : nullptr;
  if (s_apu_clocks_due && apu) snes_catchup_run(apu, s_apu_clocks_due);
  s_apu_clocks_due = 0;
  if (apu_sync_due() && apu) rtl_apu_sync_anchored_to(apu, s_apu_sync_master);
  s_apu_sync_master = kApuNoSync;
}

void bridge_apu_settle_locked() {
  if (apu_settle_wanted()) [[unlikely]]
    apu_settle_locked_general();
}

static __attribute__((noinline)) void apu_settle_general() {
  apu_flush_lock();
  apu_settle_locked_general();
  apu_flush_unlock();
}

void bridge_apu_settle() {
  if (apu_settle_wanted()) [[unlikely]]
    apu_settle_general();
}

// Before a hand-over (the lock held): the owed clocks a step took run first;
// a sync a step left is one the hand-over runs past, since a step leaves one
// only where the hand-over syncs to the clock, and only a port write, which
// settles, changes that.
static inline void apu_settle_before_hand_over(Snes *snes) {
  if (s_apu_clocks_due) [[unlikely]] {
    snes_catchup_run(snes->apu, s_apu_clocks_due);
    s_apu_clocks_due = 0;
  }
  s_apu_sync_master = kApuNoSync;
}

// The whole flush: the switch read for the first time or set, no machine, or
// the lock not held or due to be handed back.
static __attribute__((hot, noinline)) void apu_flush_general(CpuState *cpu, uint64_t pending) {
  InterpBridgeCarried &rb = g_bridge_bus.carried;
  Snes *const snes = g_snes;
  if (bridge_noapu() || !snes) [[unlikely]] {
    // Switched off, or without a machine to run the APU on, the time is not
    // owed to anything.
    rb.apu_pending_master = 0;
    return;
  }
  apu_flush_lock();
  apu_settle_before_hand_over(snes);
  rtl_apu_hand_over_locked(snes, pending, cpu->master_clock, [snes] { return bridge_sa1_present(snes); });
  apu_flush_unlock();
  rb.apu_pending_master = 0;
}

// Whether a switch was read and is off, in one test of its first two bytes.
static_assert(offsetof(EnvSwitchValue, read) == 0 && offsetof(EnvSwitchValue, on) == 1);
static inline bool switch_read_and_off(EnvSwitchId id) {
  static constexpr uint8_t kReadOff[2] = {1, 0};
  uint16_t seen, want;
  memcpy(&seen, &g_env_switches[id], 2);
  memcpy(&want, kReadOff, 2);
  return seen == want;
}
static inline bool noapu_read_and_off() { return switch_read_and_off(kEnvInterpNoApu); }

// Whether the "[regwrite]" switch is known to be off (read, and off).
static inline bool regwrite_known_off() { return switch_read_and_off(kEnvRegwriteDiag); }

// The lean steps' flush holds the lock already: one more held flush, then the
// hand-over, which ends the call. Nothing the hand-over runs reads the
// pending time, so it is cleared before. With no time pending, what a
// writing step left still runs.
__attribute__((hot)) void bridge_apu_flush(CpuState *cpu) {
  InterpBridgeCarried &rb = g_bridge_bus.carried;
  const uint64_t pending = rb.apu_pending_master;
  if (!pending) return bridge_apu_settle();
  Snes *const snes = g_snes;
  if (!noapu_read_and_off() || !snes || s_apu_held_left <= 1) [[unlikely]]
    return apu_flush_general(cpu, pending);
  s_apu_held_left--;
  rb.apu_pending_master = 0;
  apu_settle_before_hand_over(snes);
  rtl_apu_hand_over_locked(snes, pending, cpu->master_clock, [snes] { return bridge_sa1_present(snes); });
}

// The two hand-overs of an open frame timeline that a step puts off: the
// anchored APU's sync under extended frame timing, and, with no anchor and
// no SA-1, the owed clocks, whose debt is worked out here as the hand-over
// works it out (its double-precision rounding follows each hand-over's
// share). Every other case flushes, a pending time of 2^63 or more with
// them: below it the time converts to a double as a signed number, with no
// test of its top bit.
// kPlain: a plain slice's step, on a machine without an SA-1 (fixed while
// the run lasts).
template <bool kPlain>
static inline __attribute__((always_inline)) void apu_flush_at_step(CpuState *cpu) {
  InterpBridgeCarried &rb = g_bridge_bus.carried;
  const uint64_t pending = rb.apu_pending_master;
  if ((int64_t)pending <= 0) [[unlikely]] {
    if (!pending) return;
    return bridge_apu_flush(cpu);
  }
  Snes *const snes = g_snes;
  Apu *const apu = kPlain || snes ? snes->apu : nullptr;
  if (!noapu_read_and_off() || !apu) return bridge_apu_flush(cpu);
  // Each case ends in the bookkeeping of its own, so that neither jumps to
  // the other's; the anchored one tests the timeline with extended timing.
  if (apu->anchored) {
    if (!rtl_apu_timeline_extended()) return bridge_apu_flush(cpu);
    s_apu_sync_master = g_cpu.master_clock;
    rb.apu_pending_master = 0;
    g_apu_pacing.g_apu_last_sync_master = cpu->master_clock;
    return;
  }
  if (!g_apu_pacing.g_apu_frame_time_valid || (!kPlain && bridge_sa1_present(snes))) return bridge_apu_flush(cpu);
  rtl_apu_owe_master(snes, pending);
  s_apu_clocks_due += snes_catchup_take(snes);
  rb.apu_pending_master = 0;
  g_apu_pacing.g_apu_last_sync_master = cpu->master_clock;
}

void bridge_apu_flush_at_step(CpuState *cpu) { apu_flush_at_step<false>(cpu); }

__attribute__((hot)) void bridge_apu_flush_at_step_plain(CpuState *cpu) { apu_flush_at_step<true>(cpu); }

static inline void sync_apu_after_port_write() {
  Snes *snes = g_snes;
  if (!snes || !snes->apu) return;
  RtlApuLock();
  rtl_sync_apu_to_cpu_locked();
  RtlApuUnlock();
}

// ---- Watched-value cache ----

// slot: bridge_dynamic_slot(addr24). Laid out for the entry already holding
// the value: polled flags and most words read again seldom change.
// e: the entry of that slot.
static inline __attribute__((always_inline)) void cache_note_entry(BridgeDynamicValue &e, uint32_t addr24, uint8_t v) {
  if (__builtin_expect(e.valid && e.addr == addr24 && e.value == v, 1)) return;
  g_bridge_bus.carried.dynamic_progress_epoch++;
  e.addr = addr24;
  e.value = v;
  e.valid = 1;
}

static inline __attribute__((always_inline)) void cache_note_at(uint32_t slot, uint32_t addr24, uint8_t v) {
  cache_note_entry(g_bridge_bus.carried.dynamic_values[slot], addr24, v);
}

static inline void cache_note(uint32_t addr24, uint8_t v) { cache_note_at(bridge_dynamic_slot(addr24), addr24, v); }

// An APU port read: the flush, then the read. A flush that hands time over
// on a frame timeline leaves the APU where the read's catch-up would take
// it (anchored: run to the CPU's clock, unless the run gave up with its
// budget spent; without an anchor the catch-up runs nothing) and the
// producer mark cleared, as the catch-up leaves it. While the lean steps
// hold the lock, the read's own lock is a nested one that changes nothing,
// so such a read goes straight to the port under the held lock, with the
// register read's bookkeeping around it: the bus report, the register
// access's charge and the open bus.
static __attribute__((noinline)) uint8_t apu_port_read_after_flush(CpuState *cpu, uint8_t bank, uint16_t a) {
  Snes *const snes = g_snes;
  const bool hands_over = g_bridge_bus.carried.apu_pending_master != 0 && noapu_read_and_off() && snes &&
                          snes->apu && g_apu_pacing.g_apu_frame_time_valid;
  const uint64_t timeouts = g_apu_pacing.g_apu_sync_timeouts;
  bridge_apu_flush(cpu);
  if (!hands_over || !s_apu_held_left || timeouts != g_apu_pacing.g_apu_sync_timeouts) [[unlikely]]
    return cpu_read8(cpu, bank, a);
  cpu_bus_report(bank, a);
  g_main_cpu_cycles_estimate += 256;
  g_apu_pace_cycles_estimate += 256;
  const uint8_t v = snes_apu_port_read_synced(snes, (uint8_t)a);
  cpu->open_bus = v;
  return v;
}

static uint8_t watched_read(CpuState *cpu, uint32_t addr24) {
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t a = (uint16_t)addr24;
  g_bridge_bus.carried.continuous_read_epoch++;
  // The status registers that polling loops read take the short way.
  const uint8_t v = apu_port(bank, a)                                   ? apu_port_read_after_flush(cpu, bank, a)
                    : io_bank(bank) && (uint16_t)(a - 0x4200) < 0x20 ? cpu_read8_internal_reg(cpu, bank, a)
                                                                       : cpu_read8(cpu, bank, a);
  cache_note(addr24, v);
  return v;
}

// ---- Byte reads ----

// Whether addr24 (masked) is the low 8 KiB of work RAM as an I/O bank shows it.
static inline bool low_ram(uint32_t addr24) { return (addr24 & 0x40E000) == 0; }

// A read there (addr24 masked): a watched value, as the I/O banks' other low
// addresses are, with the bus time of work RAM. Nothing on its path looks at
// the beam or at the registers in the CPU record, so what the lean steps held
// back of both waits for a callback that leaves work RAM.
// low_ram_read but its bus time.
static inline __attribute__((always_inline)) uint8_t low_ram_read_untimed(CpuState *cpu, uint32_t addr24) {
  InterpBridgeCarried &rb = g_bridge_bus.carried;
  rb.continuous_read_epoch++;
  // cpu_read8 of the low mirror, the decision above taken once.
  cpu_bus_report((uint8_t)(addr24 >> 16), (uint16_t)addr24);
  const uint8_t v = cpu->ram[(uint16_t)addr24];
  cpu->open_bus = v;
  cache_note(addr24, v);
  return v;
}

static inline __attribute__((always_inline)) uint8_t low_ram_read(CpuState *cpu, uint32_t addr24) {
  InterpBridgeCarried &rb = g_bridge_bus.carried;
  if (bridge_bus_timed()) {
    rb.bus_cycles += 1;
    rb.bus_master += 8;  // cpu_region_speed of the low 8 KiB
  }
  return low_ram_read_untimed(cpu, addr24);
}

// One bus access of master_clocks while the bus times its accesses.
static inline void count_clocks(uint32_t master_clocks) {
  InterpBridgeCarried &rb = g_bridge_bus.carried;
  if (bridge_bus_timed()) {
    rb.bus_cycles += 1;
    rb.bus_master += master_clocks;
  }
}
static inline void count_access(uint32_t addr24) { count_clocks(cpu_region_speed(addr24)); }

__attribute__((hot)) void bridge_store_gate_check() {
  BridgeBusState &b = g_bridge_bus;
  Interp816StoreGate &g = b.store_gate;
  const EnvSwitchValue &diag = g_env_switches[kEnvRegwriteDiag];
  const bool ok = !wram_store_watched() && !(diag.read && diag.on);
  g.open = ok ? &b.carried.bus_timing_active : &kBridgeStoreGateShut;
}

void bridge_rom_key_moved(const Cart *cart) {
  BridgeBusState &b = g_bridge_bus;
  b.rom_page_key = {cart, cart->rom, g_sram, cart->romSize, cart->sramSize, g_sram_size, cart->type};
  memset(b.rom_page_state, 0, sizeof b.rom_page_state);
  b.rom_key_generation++;
  if (b.view_core) interp816_forget_views(b.view_core);
  Interp816StoreGate &g = b.store_gate;
  g.code_lo = (uintptr_t)cart->rom;
  g.code_len = cart->romSize;
  g.last_address = &const_cast<Cart *>(cart)->cpuBusAddress;
}

// Forced inline: the fetch of every interpreted step reads through it.
static inline __attribute__((always_inline)) const uint8_t *plain_rom_page(uint32_t addr24) {
  BridgeBusState &b = g_bridge_bus;
  Snes *snes = g_snes;
  const Cart *cart = snes ? snes->cart : nullptr;
  if (!cart) return nullptr;
  if (!b.rom_key_fresh) bridge_check_rom_key_for_read(cart);
  const uint32_t page = addr24 >> 12;
  const uint8_t state = b.rom_page_state[page];
  if (state == 1) return b.rom_page[page];
  if (state == 2) return nullptr;
  const uint8_t bank = (uint8_t)(addr24 >> 16);
  const uint16_t first = (uint16_t)(addr24 & 0xF000);
  const uint8_t *base = cpu_plain_rom_page(bank, first);
  // The path below also asks the cartridge for the byte's address; a page
  // counts as plain only where both agree.
  if (base && cart_rom_page(const_cast<Cart *>(cart), bank, first) != base) base = nullptr;
  b.rom_page[page] = base;
  b.rom_page_state[page] = base ? 1 : 2;
  return base;
}

// The views' pages: exactly those bridge_bus_read serves from the plain-ROM
// table or straight from work RAM, where a read does nothing but report its
// address and leave its byte on the bus. The reads through the old views are
// charged first: the check below may forget the pages they came from.
__attribute__((hot)) const uint8_t *bridge_view_page(void *user, uint32_t addr24) {
  bridge_take_view_reads();
  const uint8_t bank = (uint8_t)(addr24 >> 16);
  if ((uint8_t)(bank - 0x7E) < 2) {
    if (sdd1_board()) return nullptr;
    return ((CpuState *)user)->ram + ((uint32_t)(bank & 1) << 16 | (addr24 & 0xF000));
  }
  if (io_bank(bank) && (uint16_t)addr24 < 0x8000) return nullptr;
  return plain_rom_page(addr24);
}

// The machine's status and arithmetic registers, $4210-$4217 of an I/O bank,
// which polling loops read: they show the beam's flags and the multiplier
// and divider, and nothing on their path looks at the registers in the CPU
// record, so only the beam is caught up.
static inline bool status_reg(uint32_t addr24) { return (addr24 & 0x40FFF8) == 0x4210; }

// A read there (addr24 masked): what the I/O path below does for it, with
// watched_read's steps for $4212 (no APU port) in place.
static __attribute__((noinline)) uint8_t status_reg_read(CpuState *cpu, uint32_t addr24) {
  BridgeBusState &b = g_bridge_bus;
  bridge_beam_catch_up(cpu);
  count_clocks(6);  // cpu_region_speed of $4200-$5FFF
  b.rom_key_fresh = false;
  b.volatile_read_epoch++;
  const uint8_t bank = (uint8_t)(addr24 >> 16);
  const uint16_t a = (uint16_t)addr24;
  if (a != 0x4212) return cpu_read8_internal_reg(cpu, bank, a);
  b.carried.continuous_read_epoch++;
  const uint8_t v = cpu_read8_internal_reg(cpu, bank, a);
  cache_note(addr24, v);
  return v;
}

// Where the beam is not held for the read, or the views' reads are of
// another bus: the whole take first, then the general way.
static __attribute__((noinline)) uint8_t hvbjoy_read_general(CpuState *cpu, uint32_t addr24) {
  bridge_take_view_reads();
  return status_reg_read(cpu, addr24);
}

// The machine's own hold freezes the beam where the CPU stands, so the
// bridge's hold ends as it is taken (see bridge_beam_held_for).
static void beam_hold_taken() { bridge_beam_catch_up(&g_cpu); }
static const bool s_beam_hold_hook_set = (snes_set_beam_hold_hook(beam_hold_taken), true);

// A read of HVBJOY while the beam is held (addr24 masked): what
// status_reg_read reads, from what the catch-up's sync would leave; the beam
// stays held. The hold itself says that sync is a short advance inside the
// stretch it was taken in (bridge_beam_follow: nothing that can move the
// stretch's end or its tests runs while it is held), from a clock behind
// the target. The read moves nothing where the APU drives the machine.
// Where the views' reads are of cpu's bus, the read reports its own address
// and leaves its own byte next, so of the views' reads only their time is
// taken; anywhere else the whole take comes first and the read goes the
// general way. Inline in bridge_bus_read, the general way a tail call, so
// that the short way saves no register.
// The short way's test: a machine, the beam held for the read and the APU
// driven by the interpreter.
static inline bool hvbjoy_short(const Snes *snes, const CpuState *cpu) {
  return snes && bridge_beam_held_for(cpu->master_clock) && interp_apu_driving();
}

// The short way from its views' counts on (views: the running core c's,
// read and cleared).
static inline __attribute__((always_inline)) uint8_t hvbjoy_read_held(CpuState *cpu, uint32_t addr24, Snes *snes,
                                                                      const Interp816 *c, uint64_t views) {
  const uint8_t v = snes_hvbjoy_after_count_only(snes, cpu->master_clock - snes->masterClock);
  BridgeBusState &b = g_bridge_bus;
  // No sync is made and nothing below reaches the cartridge's image or its
  // save-RAM mapping, so the plain-ROM key stays fresh.
  b.volatile_read_epoch++;
  b.carried.continuous_read_epoch++;
  // cpu_read8_internal_reg of $4212.
  cart_note_cpu_bus(snes->cart, (uint8_t)(addr24 >> 16), (uint16_t)addr24);
  g_main_cpu_cycles_estimate += 256;
  cpu->open_bus = v;
  // Its slot, bridge_dynamic_slot of bank:$4212 with the constant part
  // folded (the bank shifted right by 8 leaves the slot's 6 bits alone):
  // the bank's low 6 bits with bit 4 flipped, taken straight from the
  // address as the entry's byte offset.
  static_assert(((0x4212 ^ (0x4212 >> 8)) & 63) == 0x10 && sizeof(BridgeDynamicValue) == 8);
  const uint32_t at = ((addr24 >> 13) & (63 << 3)) ^ (0x10 << 3);
  cache_note_entry(*(BridgeDynamicValue *)((char *)g_bridge_bus.carried.dynamic_values + at), addr24, v);
  bridge_charge_view_time<true>(c, views, 1, 6);  // cpu_region_speed of $4200-$5FFF
  return v;
}

static inline __attribute__((always_inline)) uint8_t hvbjoy_read(CpuState *cpu, uint32_t addr24) {
  Snes *const snes = g_snes;
  Interp816 *const c = g_bridge_bus.view_core;
  if (!hvbjoy_short(snes, cpu) || (c && c->user != cpu)) [[unlikely]]
    return hvbjoy_read_general(cpu, addr24);
  // The counters first, their time last: nothing between looks at either.
  return hvbjoy_read_held(cpu, addr24, snes, c, bridge_take_view_counts(c));
}

// A read of the multiplier's and divider's results ($4214-$4217, addr24
// masked): status_reg_read's steps for them. They do not show the beam, so
// one held while a sync would only count stays held. The read itself
// reads only the machine's arithmetic fields, so the plain-ROM key stays
// fresh unless the beam had to be caught up first. Where no catch-up is due
// and the views' reads are of cpu's bus, the read reports its own address
// and leaves its own byte next, so of the views' reads only their time is
// taken, and the register is read as snes_readReg reads it.
static __attribute__((noinline)) uint8_t result_reg_read_general(CpuState *cpu, uint32_t addr24) {
  BridgeBusState &b = g_bridge_bus;
  bridge_take_view_reads();
  if (b.beam_limit && !bridge_beam_held_for(cpu->master_clock)) {
    bridge_beam_catch_up(cpu);
    b.rom_key_fresh = false;
  }
  count_clocks(6);  // cpu_region_speed of $4200-$5FFF
  b.volatile_read_epoch++;
  return cpu_read8_internal_reg(cpu, (uint8_t)(addr24 >> 16), (uint16_t)addr24);
}

// The short way's test: no catch-up due, and a machine.
static inline bool result_reg_short(const Snes *snes, const CpuState *cpu) {
  const BridgeBusState &b = g_bridge_bus;
  return !(b.beam_limit && !bridge_beam_held_for(cpu->master_clock)) && snes;
}

// The short way from its views' counts on (views: the running core c's,
// read and cleared).
static inline __attribute__((always_inline)) uint8_t result_reg_read_held(CpuState *cpu, uint32_t addr24, Snes *snes,
                                                                         const Interp816 *c, uint64_t views) {
  BridgeBusState &b = g_bridge_bus;
  b.volatile_read_epoch++;
  // cpu_read8_internal_reg of $4214-$4217: the quotient, then the product or
  // remainder, low byte first.
  cart_note_cpu_bus(snes->cart, (uint8_t)(addr24 >> 16), (uint16_t)addr24);
  g_main_cpu_cycles_estimate += 256;
  const uint16_t r = addr24 & 2 ? snes->mulResult : snes->divResult;
  const uint8_t v = (uint8_t)(addr24 & 1 ? r >> 8 : r);
  cpu->open_bus = v;
  bridge_charge_view_time<true>(c, views, 1, 6);  // cpu_region_speed of $4200-$5FFF
  return v;
}

// The short way in front, the general one a tail call, so that the short
// way saves no register.
static __attribute__((noinline)) uint8_t result_reg_read(CpuState *cpu, uint32_t addr24) {
  Snes *const snes = g_snes;
  Interp816 *const c = g_bridge_bus.view_core;
  if (!result_reg_short(snes, cpu) || (c && c->user != cpu)) [[unlikely]]
    return result_reg_read_general(cpu, addr24);
  // The counters first, their time last: nothing between looks at either.
  return result_reg_read_held(cpu, addr24, snes, c, bridge_take_view_counts(c));
}

// Every other read (addr24 masked), out of line so that the two paths above
// keep few registers.
static __attribute__((hot, noinline)) uint8_t bus_read_rest(CpuState *cpu, uint32_t addr24) {
  BridgeBusState &b = g_bridge_bus;
  bridge_machine_catch_up(cpu);
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t a = (uint16_t)addr24;
  count_access(addr24);
  if ((uint8_t)(bank - 0x7E) < 2) {
    if (sdd1_board()) {
      b.rom_key_fresh = false;
      return watched_read(cpu, addr24);
    }
    return cpu_read8(cpu, bank, a);
  }
  bool io = io_bank(bank);
  if (a >= 0x8000 || !io) {
    // What the path below does for plain ROM, without finding the byte twice.
    if (const uint8_t *page = plain_rom_page(addr24)) {
      cpu_bus_report(bank, a);
      const uint8_t v = page[a & 0xFFF];
      cpu->open_bus = v;
      return v;
    }
    b.rom_key_fresh = false;
    bool sdd1 = sdd1_board();
    if (sdd1 && bank >= 0xC0) {
      b.volatile_read_epoch++;
      return watched_read(cpu, addr24);
    }
    Snes *snes = g_snes;
    if (!snes || !snes->cart || !cart_getRomPtr(snes->cart, bank, a)) b.volatile_read_epoch++;
    if (!io && sdd1) return watched_read(cpu, addr24);
    return cpu_read8(cpu, bank, a);
  }
  // I/O bank, $2000-$7FFF.
  b.rom_key_fresh = false;
  b.volatile_read_epoch++;
  if (watched_reg(a)) return watched_read(cpu, addr24);
  if ((uint16_t)(a - 0x4200) < 0x20) return cpu_read8_internal_reg(cpu, bank, a);
  return cpu_read8(cpu, bank, a);
}

// A read of the low mirror of work RAM whose views' reads are not of cpu's
// bus (addr24 masked).
static __attribute__((noinline)) uint8_t low_ram_read_other(CpuState *cpu, uint32_t addr24) {
  bridge_take_view_reads();
  return low_ram_read(cpu, addr24);
}

// The low mirror of work RAM in front: its read leaves the views' reads
// their bus time alone, since it reports its address and leaves its byte
// next.
__attribute__((hot)) uint8_t bridge_bus_read(void *user, uint32_t addr24) {
  CpuState *cpu = (CpuState *)user;
  addr24 &= 0xFFFFFF;
  if (low_ram(addr24)) {
    Interp816 *const c = g_bridge_bus.view_core;
    if (c && c->user != cpu) [[unlikely]]
      return low_ram_read_other(cpu, addr24);
    // The counters first, their time last: nothing on the read's path looks
    // at either.
    const uint64_t views = bridge_take_view_counts(c);
    const uint8_t v = low_ram_read_untimed(cpu, addr24);
    bridge_charge_view_time<true>(c, views, 1, 8);  // cpu_region_speed of the low 8 KiB
    return v;
  }
  // HVBJOY, which polling loops read the most, and the results take the
  // views' reads themselves.
  if ((addr24 & 0x40FFFF) == 0x4212) return hvbjoy_read(cpu, addr24);
  if (status_reg(addr24)) {
    if (addr24 & 4) return result_reg_read(cpu, addr24);
    bridge_take_view_reads();
    return status_reg_read(cpu, addr24);
  }
  bridge_take_view_reads();
  return bus_read_rest(cpu, addr24);
}

// ---- Byte stores ----

constexpr uint16_t kRegwriteFirst = 0x2100, kRegwriteCount = 0x2300;
static inline bool in_regwrite_range(uint16_t a) { return (uint16_t)(a - kRegwriteFirst) < kRegwriteCount; }

// Whether the 4 KiB page holding a holds an offset in_regwrite_range takes.
static inline bool page_in_regwrite_range(uint16_t a) {
  constexpr uint16_t first_page = kRegwriteFirst & 0xF000;
  constexpr uint32_t pages_end = ((kRegwriteFirst + kRegwriteCount - 1) | 0xFFF) + 1;
  return (uint16_t)((a & 0xF000) - first_page) < pages_end - first_page;
}

// A store that reaches work RAM (bank $7E/$7F, or the low 8 KiB of an I/O
// bank) with no "[regwrite]" line to print: nothing on its path looks at the
// beam or, without a write log or stage-window hook, at the registers.
static inline bool plain_wram_store(uint32_t addr24) {
  const uint8_t bank = (uint8_t)(addr24 >> 16);
  const uint16_t a = (uint16_t)addr24;
  if ((uint8_t)(bank - 0x7E) >= 2 && !(io_bank(bank) && a < 0x2000)) return false;
  return !in_regwrite_range(a) || !regwrite_diag();
}

// plain_wram_store's answer where it is known without a call: false also
// where the "[regwrite]" switch would have to be read first.
static inline bool plain_wram_store_known(uint32_t addr24) {
  const uint8_t bank = (uint8_t)(addr24 >> 16);
  const uint16_t a = (uint16_t)addr24;
  if ((uint8_t)(bank - 0x7E) >= 2 && !(io_bank(bank) && a < 0x2000)) return false;
  return !in_regwrite_range(a) || regwrite_known_off();
}

// The store views the stores below hand the running core c: the page of
// work RAM a store that nothing watches reached (addr24 masked: banks $7E
// and $7F, or the low 8 KiB of an I/O bank), so that the next stores there
// go straight into it while the store gate lets them. The pages of banks $7E
// and $7F that hold offsets of the "[regwrite]" lines only once the switch
// is known to be off, as plain_wram_store_known takes their stores. Each
// store through a view is one access of the step and a calm one, of work
// RAM's 8 clocks, moves the write epoch, and leaves its address for the
// cartridge and its byte on the bus, as unwatched_wram_store does.
static __attribute__((noinline)) void give_store_view(Interp816 *c, CpuState *cpu, uint32_t addr24) {
  BridgeBusState &b = g_bridge_bus;
  const uint8_t bank = (uint8_t)(addr24 >> 16);
  uint8_t *page;
  if ((uint8_t)(bank - 0x7E) < 2) {
    if (page_in_regwrite_range((uint16_t)addr24) && !regwrite_known_off()) return;
    page = cpu->ram + ((uint32_t)(bank & 1) << 16 | (addr24 & 0xF000));
  } else {
    page = cpu->ram + (addr24 & 0x1000);
  }
  Interp816StoreGate &g = b.store_gate;
  g.counts[0] = &b.carried.bus_cycles;
  g.counts[1] = &b.calm_cycles;
  g.clocks = &b.carried.bus_master;
  g.clocks_each = 8;
  g.epoch = &b.carried.write_epoch;
  g.last_byte = &cpu->open_bus;
  if (!g.open) bridge_store_gate_shut();
  interp816_give_store_view(c, &g, addr24, page);
}

// Whether c lacks the store view of addr24's page.
static inline bool store_view_wanted(const Interp816 *c, uint32_t addr24) {
  return c && c->store_view_end[interp816_blind_slot(addr24)] != (addr24 | 0xFFF);
}

// What bridge_bus_write does for such a store (addr24 already masked). With
// no hook to see it, the store cannot move the cartridge or save-RAM
// mapping, so the plain-ROM key stays fresh.
static inline __attribute__((always_inline)) void wram_store(CpuState *cpu, uint32_t addr24,
                                                          uint8_t value, bool watched) {
  BridgeBusState &b = g_bridge_bus;
  count_clocks(8);  // cpu_region_speed of every address this path reaches
  if (watched) b.rom_key_fresh = false;
  b.carried.write_epoch++;
  cpu_write8(cpu, (uint8_t)(addr24 >> 16), (uint16_t)addr24, value);
}

// The work-RAM offset of an address plain_wram_store takes.
static inline uint32_t wram_offset(uint32_t addr24) {
  const uint8_t bank = (uint8_t)(addr24 >> 16);
  const uint16_t a = (uint16_t)addr24;
  return (uint8_t)(bank - 0x7E) < 2 ? (uint32_t)(bank & 1) << 16 | a : a;
}

// What wram_store does for a store no hook watches, the decision of what the
// address is taken once: nothing is logged, and the work-RAM store comes
// last, since a byte store may alias every field read before it.
static inline __attribute__((always_inline)) void unwatched_wram_store_untimed(CpuState *cpu, uint32_t addr24,
                                                                            uint8_t value) {
  g_bridge_bus.carried.write_epoch++;
  cpu_bus_report((uint8_t)(addr24 >> 16), (uint16_t)addr24);
  cpu->open_bus = value;
  const uint32_t off = wram_offset(addr24);
  const uint8_t old = cpu->ram[off];
  cpu->ram[off] = value;
  debug_on_wram_write_byte(off, old, value);
}

static inline __attribute__((always_inline)) void unwatched_wram_store(CpuState *cpu, uint32_t addr24,
                                                                    uint8_t value) {
  count_clocks(8);
  unwatched_wram_store_untimed(cpu, addr24, value);
}

// The two such stores of a word, first then second: of the two reports to
// the cartridge and the two bytes left on the bus, only the second's remain
// for anything to see.
static inline __attribute__((always_inline)) void unwatched_wram_pair(CpuState *cpu, uint32_t first,
                                                                   uint8_t first_value, uint32_t second,
                                                                   uint8_t second_value) {
  InterpBridgeCarried &rb = g_bridge_bus.carried;
  if (bridge_bus_timed()) {
    rb.bus_cycles += 2;
    rb.bus_master += 16;
  }
  rb.write_epoch += 2;
  cpu_bus_report((uint8_t)(second >> 16), (uint16_t)second);
  cpu->open_bus = second_value;
  uint8_t *ram = cpu->ram;
  const uint32_t off1 = wram_offset(first), off2 = wram_offset(second);
  const uint8_t old1 = ram[off1];
  ram[off1] = first_value;
  debug_on_wram_write_byte(off1, old1, first_value);
  const uint8_t old2 = ram[off2];
  ram[off2] = second_value;
  debug_on_wram_write_byte(off2, old2, second_value);
}

// A word no hook watches (masked addresses), its bytes in the interpreter's
// order: high first for a read-modify-write.
static inline __attribute__((always_inline)) void unwatched_wram_word(CpuState *cpu, uint32_t lo24, uint32_t hi24,
                                                                   uint16_t value, bool high_first) {
  if (high_first)
    unwatched_wram_pair(cpu, hi24, (uint8_t)(value >> 8), lo24, (uint8_t)value);
  else
    unwatched_wram_pair(cpu, lo24, (uint8_t)value, hi24, (uint8_t)(value >> 8));
}

// The internal registers $4200-$421F of an I/O bank (addr24 masked).
static inline bool internal_reg(uint32_t addr24) { return (addr24 & 0x40FFE0) == 0x4200; }

// Stores to the multiplier, the divider, the IRQ timers ($4202-$420A) and
// MEMSEL ($420D) change only the machine's own fields and the bus speed:
// nothing on their way looks at the registers in the CPU record, unless a
// write log or a register-write observer sees the store.
static inline bool store_sees_no_registers(uint16_t a) {
  return ((uint16_t)(a - 0x4202) < 9 || a == 0x420D) && !g_cpu_hooks.g_cpu_wlog_gate && !g_cpu_hooks.g_cpu_reg_write_observer;
}

// The steps of a store there before and after the "[regwrite]" line.
static inline __attribute__((always_inline)) void internal_reg_catch_up(CpuState *cpu, uint16_t a) {
  if (store_sees_no_registers(a))
    bridge_beam_catch_up(cpu);
  else
    bridge_machine_catch_up(cpu);
}
static inline __attribute__((always_inline)) void internal_reg_put(CpuState *cpu, uint32_t addr24,
                                                                  uint8_t value) {
  BridgeBusState &b = g_bridge_bus;
  count_clocks(6);  // cpu_region_speed of $4200-$5FFF
  b.rom_key_fresh = false;
  b.carried.write_epoch++;
  cpu_write8_internal_reg(cpu, (uint8_t)(addr24 >> 16), (uint16_t)addr24, value);
}

// What the path below does for a store there (addr24 masked), with the
// register decoded once; the range lies inside the diagnostic one.
static __attribute__((noinline)) void traced_internal_reg_store(CpuState *cpu, uint32_t addr24,
                                                                uint8_t value) {
  const uint16_t a = (uint16_t)addr24;
  internal_reg_catch_up(cpu, a);
  const bool diag = regwrite_diag();
  if (diag) fprintf(stderr, "[regwrite] -> $%04X = %02X\n", a, value);
  internal_reg_put(cpu, addr24, value);
  if (diag) fprintf(stderr, "[regwrite]    $%04X done\n", a);
}

// The same where the lines are known to be off, ending in a tail call.
static __attribute__((noinline)) void internal_reg_store(CpuState *cpu, uint32_t addr24, uint8_t value) {
  if (!switch_read_and_off(kEnvRegwriteDiag)) return traced_internal_reg_store(cpu, addr24, value);
  internal_reg_catch_up(cpu, (uint16_t)addr24);
  internal_reg_put(cpu, addr24, value);
}

// A store of a byte or a word to an APU port: its diagnostic line (a bounded
// number of each kind), the sound unit brought up to the store, the store,
// then the sync a port write asks for.
static void apu_port_store(CpuState *cpu, uint8_t bank, uint16_t a, uint16_t value, bool word) {
  BridgeBusState &b = g_bridge_bus;
  uint32_t &reports = word ? b.port_wordwrite_reports : b.port_write_reports;
  if (apu_port_diag() && reports < kPortWriteReportMax) {
    reports++;
    fprintf(stderr, "[apu_port] %s $%04X=%0*X master=%llu\n", word ? "writew" : "write", a, word ? 4 : 2,
            (unsigned)value, (unsigned long long)cpu->master_clock);
  }
  bridge_apu_flush(cpu);
  if (word)
    cpu_write16(cpu, bank, a, value);
  else
    cpu_write8(cpu, bank, a, (uint8_t)value);
  sync_apu_after_port_write();
}

// Every other store (addr24 masked), out of line so that the paths in front
// of it keep few registers.
static __attribute__((noinline)) void bus_write_rest(CpuState *cpu, uint32_t addr24, uint8_t value) {
  BridgeBusState &b = g_bridge_bus;
  if (plain_wram_store(addr24)) {
    const bool watched = wram_store_watched();
    if (watched) bridge_machine_catch_up(cpu);
    wram_store(cpu, addr24, value, watched);
    return;
  }
  bridge_machine_catch_up(cpu);
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t a = (uint16_t)addr24;
  bool diag = in_regwrite_range(a) && regwrite_diag();
  if (diag) fprintf(stderr, "[regwrite] -> $%04X = %02X\n", a, value);
  count_access(addr24);
  b.rom_key_fresh = false;
  b.carried.write_epoch++;
  if (apu_port(bank, a))
    apu_port_store(cpu, bank, a, value, false);
  else
    cpu_write8(cpu, bank, a, value);
  if (diag) fprintf(stderr, "[regwrite]    $%04X done\n", a);
}

// Stores to the multiplier and divider ($4202-$4206; addr24 masked, an
// internal register) that no write log, observer or "[regwrite]" line sees,
// made while the beam is held: they change the machine's arithmetic fields
// alone and nothing on their way looks at the beam or at the registers in
// the CPU record, so the beam stays held and the sync the accessor makes
// (one that would only count) is left to the next.
static inline bool held_math_store(const CpuState *cpu, uint32_t addr24) {
  return (uint16_t)((uint16_t)addr24 - 0x4202) < 5 && switch_read_and_off(kEnvRegwriteDiag) && !g_cpu_hooks.g_cpu_wlog_gate &&
         !g_cpu_hooks.g_cpu_reg_write_observer && cpu == &g_cpu && g_snes && bridge_beam_held_for(g_cpu.master_clock);
}

// What internal_reg_store does for such a store but its bus time, the sync
// left out; it ends in a tail call. The store reaches neither the
// cartridge's image nor its save-RAM mapping and no hook sees it, so the
// plain-ROM key stays fresh.
static inline __attribute__((always_inline)) void held_math_store_put(CpuState *cpu, uint32_t addr24,
                                                                     uint8_t value) {
  BridgeBusState &b = g_bridge_bus;
  b.carried.write_epoch++;
  Snes *const snes = g_snes;
  const uint16_t a = (uint16_t)addr24;
  cart_note_cpu_bus(snes->cart, (uint8_t)(addr24 >> 16), a);
  cpu->open_bus = value;
  g_main_cpu_cycles_estimate += 256;
  snes_write_math_reg(snes, a, value);
}

// Every store but the front's (addr24 masked), out of line so that the
// front keeps few registers.
static __attribute__((noinline)) void bus_write_other(CpuState *cpu, uint32_t addr24, uint8_t value) {
  bridge_take_view_reads();
  bridge_store_gate_shut();
  if (plain_wram_store_known(addr24) && !wram_store_watched()) {
    unwatched_wram_store(cpu, addr24, value);
    return;
  }
  if (internal_reg(addr24)) {
    internal_reg_store(cpu, addr24, value);
    return;
  }
  bus_write_rest(cpu, addr24, value);
}

// A store to an internal register whose views' reads are of cpu's bus
// (addr24 masked): the held multiplier and divider stores, else the rest.
static __attribute__((noinline)) void internal_reg_front(CpuState *cpu, uint32_t addr24, uint8_t value) {
  if (held_math_store(cpu, addr24)) {
    // A calm call: it moves the write epoch and the machine's arithmetic
    // fields alone.
    Interp816 *const c = g_bridge_bus.view_core;
    bridge_charge_view_time<true>(c, bridge_take_view_counts(c), 1, 6);  // cpu_region_speed of $4200-$5FFF
    held_math_store_put(cpu, addr24, value);
    return;
  }
  bus_write_other(cpu, addr24, value);
}

// What the step of a decoded LDA abs or STA abs with an 8-bit accumulator
// leaves as the interpreter's step over it in the code view's page does
// before its last access: its operand came through the code view (its
// opcode and two bytes, the last of them left on the bus), the PC is past
// it and the instruction is counted.
static inline __attribute__((always_inline)) void decoded_abs_head(Interp816 *c, uint32_t pc24, const uint8_t *at) {
  c->view_last = pc24 + 2;  // the opcode lies at $FFC or below in its page
  c->view_byte = at[2];
  c->PC = (uint16_t)(pc24 + 3);
  g_interp816_hot.page_counts.insns[pc24 >> 8]++;
  g_interp816_hot.page_counts.cycles[pc24 >> 8] += 4;
}

// A decoded LDA $4212 or $4214-$4217 with an 8-bit accumulator (LDA abs):
// what the interpreter's step over it does in the code view's page, with
// the read going straight to bridge_bus_read's path for the register (Reg:
// its short way's test, the short way from its views' counts on, and the
// whole read). The step ends before the read (decoded_abs_head), and the
// read goes to the owner as the step's last act, its byte then loaded.
// Where DB is no I/O bank or the core has not yet found the address's page
// blind, the interpreter's own step runs instead. (No core holds a view of
// an I/O bank's low half: bridge_view_page gives none.) The running core
// (the bus side's view core) is c, whose reads are those of its own
// record's bus, so the step's three view reads join the counts the short
// way takes at once.
template <class Reg>
static inline __attribute__((always_inline)) int decoded_register_lda(Interp816 *c, uint32_t pc24, const uint8_t *at,
                                                                      uint32_t a) {
  const uint32_t end = a | 0xFFF;
  const bool blind = end == c->data_blind_latest || end == c->data_blind_end[interp816_blind_slot(a)];
  if ((c->DB & 0x40) || !blind) [[unlikely]]
    return g_interp816_run_in_page_mx[1 << 8 | (c->x_flag ? 1 : 0) << 9 | 0xAD](c, pc24, at);
  c->data_blind_latest = end;
  decoded_abs_head(c, pc24, at);
  CpuState *const cpu = (CpuState *)c->user;
  Snes *const snes = g_snes;
  uint8_t v;
  if (Reg::short_way(snes, cpu) && g_bridge_bus.view_core == c) [[likely]] {
    // Its own three reads alone in the common case, charged as constants.
    const uint64_t views = bridge_take_view_counts(c);
    v = views ? Reg::held(cpu, a, snes, c, views + 3) : Reg::held(cpu, a, snes, c, 3);
  } else {
    c->code_reads += 3;
    v = Reg::read(cpu, a);
  }
  c->A = (uint16_t)((c->A & 0xFF00) | v);
  c->z_flag = v == 0;
  c->n_flag = v >> 7;
  return 4;
}

struct HvbjoyReg {
  static bool short_way(const Snes *snes, const CpuState *cpu) { return hvbjoy_short(snes, cpu); }
  static uint8_t held(CpuState *cpu, uint32_t a, Snes *snes, const Interp816 *c, uint64_t views) {
    return hvbjoy_read_held(cpu, a, snes, c, views);
  }
  static uint8_t read(CpuState *cpu, uint32_t a) { return hvbjoy_read(cpu, a); }
};

struct ResultReg {
  static bool short_way(const Snes *snes, const CpuState *cpu) { return result_reg_short(snes, cpu); }
  static uint8_t held(CpuState *cpu, uint32_t a, Snes *snes, const Interp816 *c, uint64_t views) {
    return result_reg_read_held(cpu, a, snes, c, views);
  }
  static uint8_t read(CpuState *cpu, uint32_t a) { return result_reg_read(cpu, a); }
};

__attribute__((hot)) int bridge_run_lda_hvbjoy(Interp816 *c, uint32_t pc24, const uint8_t *at) {
  return decoded_register_lda<HvbjoyReg>(c, pc24, at, (uint32_t)c->DB << 16 | 0x4212);
}

__attribute__((hot)) int bridge_run_lda_result(Interp816 *c, uint32_t pc24, const uint8_t *at) {
  return decoded_register_lda<ResultReg>(c, pc24, at, (uint32_t)c->DB << 16 | (uint32_t)(at[1] | at[2] << 8));
}

// A decoded STA $4202-$4206 with an 8-bit accumulator (STA abs): what the
// interpreter's step over it does in the code view's page, with the store
// going straight to internal_reg_front's held path for the multiplier and
// divider. The step ends before the store (decoded_abs_head), and the
// store goes to the owner as the step's last act. Where DB is no I/O bank
// or the core holds a store view of the address's page, the interpreter's
// own step runs instead. The running core (the bus side's view core) is c,
// whose views are of its own record's bus, so the step's three view reads
// join the counts the held path takes at once.
__attribute__((hot)) int bridge_run_sta_math(Interp816 *c, uint32_t pc24, const uint8_t *at) {
  const uint32_t a = (uint32_t)c->DB << 16 | (uint32_t)(at[1] | at[2] << 8);
  if ((c->DB & 0x40) || (a | 0xFFF) == c->store_view_end[interp816_blind_slot(a)]) [[unlikely]]
    return g_interp816_run_in_page_mx[1 << 8 | (c->x_flag ? 1 : 0) << 9 | 0x8D](c, pc24, at);
  decoded_abs_head(c, pc24, at);
  CpuState *const cpu = (CpuState *)c->user;
  const uint8_t v = (uint8_t)c->A;
  if (held_math_store(cpu, a) && g_bridge_bus.view_core == c) [[likely]] {
    // Its own three reads alone in the common case, charged as constants.
    const uint64_t views = bridge_take_view_counts(c);
    if (views)
      bridge_charge_view_time<true>(c, views + 3, 1, 6);  // cpu_region_speed of $4200-$5FFF
    else
      bridge_charge_view_time<true>(c, 3, 1, 6);
    held_math_store_put(cpu, a, v);
  } else {
    c->code_reads += 3;
    bridge_bus_write(cpu, a, v);
  }
  return 4;
}

// The paths in front make no call but a tail call, so that the callback
// saves no register for them. They leave the views' reads their bus time
// alone: their own access reports its address and leaves its byte next.
void bridge_bus_write(void *user, uint32_t addr24, uint8_t value) {
  CpuState *cpu = (CpuState *)user;
  addr24 &= 0xFFFFFF;
  Interp816 *const c = g_bridge_bus.view_core;
  if (!c || c->user == cpu) {
    // The internal registers first: the running core's own store views take
    // most stores to work RAM.
    if (internal_reg(addr24)) return internal_reg_front(cpu, addr24, value);
    if (plain_wram_store_known(addr24) && !wram_store_watched()) {
      // The counters before the store, their time after it: the store may
      // alias anything, and nothing on its way looks at either.
      const uint64_t views = bridge_take_view_counts(c);
      unwatched_wram_store_untimed(cpu, addr24, value);
      bridge_charge_view_time<false, true>(c, views, 1, 8);  // cpu_region_speed of every address this path reaches
      if (store_view_wanted(c, addr24)) give_store_view(c, cpu, addr24);
      return;
    }
  }
  bus_write_other(cpu, addr24, value);
}

// ---- Word paths ----

// The word paths cover the I/O area of the I/O banks: lo in $2000-$5FFE with
// hi right after it.
static inline bool word_path(uint32_t lo24, uint32_t hi24) {
  return hi24 == lo24 + 1 && (uint16_t)((uint16_t)lo24 - 0x2000) <= 0x3FFE &&
         io_bank((uint8_t)(lo24 >> 16));
}

// The word read of the I/O area (masked addresses on the word path), out of
// line so that a declined word costs no saved register.
static __attribute__((noinline)) bool io_word_read(CpuState *cpu, uint32_t lo24, uint32_t hi24, uint16_t *out) {
  BridgeBusState &b = g_bridge_bus;
  bridge_machine_catch_up(cpu);
  count_access(lo24);
  count_access(hi24);
  b.rom_key_fresh = false;
  b.volatile_read_epoch++;
  uint8_t bank = (uint8_t)(lo24 >> 16);
  uint16_t lo = (uint16_t)lo24, hi = (uint16_t)hi24;
  uint16_t w;
  bool cached = false;
  if ((uint16_t)(lo - 0x2134) < 0x4C) {
    b.carried.continuous_read_epoch++;
    if (apu_port(bank, lo)) bridge_apu_flush(cpu);
    w = cpu_read16(cpu, bank, lo);
    if (lo == 0x2140 && apu_port_diag() && w != b.port_last_word &&
        b.port_wordread_reports < kPortWordReadReportMax) {
      b.port_wordread_reports++;
      fprintf(stderr, "[apu_port] read $2140=%04X pc-master=%llu pending=%llu\n", w,
              (unsigned long long)cpu->master_clock,
              (unsigned long long)b.carried.apu_pending_master);
      b.port_last_word = w;
    }
    cached = true;
  } else if (watched_reg(lo) || watched_reg(hi)) {
    b.carried.continuous_read_epoch++;
    w = cpu_read16(cpu, bank, lo);
    cached = true;
  } else {
    w = cpu_read16(cpu, bank, lo);
  }
  if (cached) {
    cache_note(lo24, (uint8_t)w);
    cache_note(hi24, (uint8_t)(w >> 8));
  }
  *out = w;
  return true;
}

// Whether lo24 and hi24 (masked) are the next two bytes of the low mirror of
// work RAM.
static inline bool low_ram_word(uint32_t lo24, uint32_t hi24) {
  return hi24 == lo24 + 1 && low_ram(lo24) && (lo24 & 0x1FFF) != 0x1FFF;
}

// A word there: the two reads bridge_bus_read makes of it, low then high, in
// one call. Its views' reads are taken as the first read's front takes them,
// and the two reads' time is charged with theirs; nothing between looks at
// either. Of the two reports to the cartridge and the two bytes left on the
// bus only the second's remain for anything to see. Taken only for the
// running core of cpu's bus (the interpreter's word reads in its step);
// any other caller gets the decline and makes the two byte reads itself.
static inline __attribute__((always_inline)) bool low_ram_word_read(CpuState *cpu, uint32_t lo24,
                                                                    uint16_t *out) {
  Interp816 *const c = g_bridge_bus.view_core;
  if (!c || c->user != cpu) [[unlikely]]
    return false;
  const uint64_t views = bridge_take_view_counts(c);
  g_bridge_bus.carried.continuous_read_epoch += 2;
  const uint32_t hi24 = lo24 + 1;
  cpu_bus_report((uint8_t)(hi24 >> 16), (uint16_t)hi24);
  uint16_t w;
  memcpy(&w, cpu->ram + (uint16_t)lo24, 2);
  cpu->open_bus = (uint8_t)(w >> 8);
  cache_note(lo24, (uint8_t)w);
  cache_note(hi24, (uint8_t)(w >> 8));
  bridge_charge_view_time<true>(c, views, 2, 16);  // cpu_region_speed of the low 8 KiB, twice
  *out = w;
  return true;
}

// A declined word touches nothing: the views' reads wait for the byte reads
// the interpreter makes instead.
bool bridge_bus_read_word(void *user, uint32_t lo24, uint32_t hi24, uint16_t *out) {
  lo24 &= 0xFFFFFF;
  hi24 &= 0xFFFFFF;
  if (low_ram_word(lo24, hi24)) return low_ram_word_read((CpuState *)user, lo24, out);
  if (!word_path(lo24, hi24)) return false;
  bridge_take_view_reads();
  return io_word_read((CpuState *)user, lo24, hi24, out);
}

// The word path of the I/O area (masked addresses), out of line so that the
// work-RAM stores keep few registers.
static __attribute__((noinline)) bool io_word_store(CpuState *cpu, uint32_t lo24, uint32_t hi24,
                                                    uint16_t value, bool high_first) {
  BridgeBusState &b = g_bridge_bus;
  // Read-modify-writes store the high byte first; the interpreter splits them.
  if (high_first || !word_path(lo24, hi24)) return false;
  bridge_machine_catch_up(cpu);
  count_access(lo24);
  count_access(hi24);
  b.rom_key_fresh = false;
  b.carried.write_epoch++;
  uint8_t bank = (uint8_t)(lo24 >> 16);
  uint16_t lo = (uint16_t)lo24;
  if (apu_port(bank, lo))
    apu_port_store(cpu, bank, lo, value, true);
  else
    cpu_write16(cpu, bank, lo, value);
  return true;
}

// A word into work RAM that a hook watches (masked addresses): the two byte
// stores bridge_bus_write would make, in the interpreter's order.
static __attribute__((noinline)) void watched_wram_word_store(CpuState *cpu, uint32_t lo24, uint32_t hi24,
                                                              uint16_t value, bool high_first) {
  bridge_machine_catch_up(cpu);
  if (high_first) {
    wram_store(cpu, hi24, (uint8_t)(value >> 8), true);
    wram_store(cpu, lo24, (uint8_t)value, true);
  } else {
    wram_store(cpu, lo24, (uint8_t)value, true);
    wram_store(cpu, hi24, (uint8_t)(value >> 8), true);
  }
}

// The rest of the word stores (masked addresses).
static __attribute__((noinline)) bool word_store_rest(CpuState *cpu, uint32_t lo24, uint32_t hi24,
                                                      uint16_t value, bool high_first) {
  // A word into work RAM: the two byte stores bridge_bus_write would make,
  // in the interpreter's order.
  if (plain_wram_store(lo24) && plain_wram_store(hi24)) {
    if (wram_store_watched())
      watched_wram_word_store(cpu, lo24, hi24, value, high_first);
    else
      unwatched_wram_word(cpu, lo24, hi24, value, high_first);
    return true;
  }
  return io_word_store(cpu, lo24, hi24, value, high_first);
}

// Every word store but the next two bytes of work RAM (masked addresses),
// out of line so that the front keeps few registers.
static __attribute__((noinline)) bool word_store_other(CpuState *cpu, uint32_t lo24, uint32_t hi24,
                                                       uint16_t value, bool high_first) {
  bridge_take_view_reads();
  bridge_store_gate_shut();
  if (plain_wram_store_known(lo24) && plain_wram_store_known(hi24) && !wram_store_watched()) {
    unwatched_wram_word(cpu, lo24, hi24, value, high_first);
    return true;
  }
  return word_store_rest(cpu, lo24, hi24, value, high_first);
}

// What unwatched_wram_word does for such a word, the offsets known and the
// views' reads left their bus time alone (the word reports the address of
// its second byte and leaves that byte on the bus).
static inline __attribute__((always_inline)) void unwatched_wram_next_pair(CpuState *cpu, uint32_t lo24,
                                                                        uint32_t off, uint16_t value,
                                                                        bool high_first) {
  InterpBridgeCarried &rb = g_bridge_bus.carried;
  rb.write_epoch += 2;
  const uint32_t second = high_first ? lo24 : lo24 + 1;
  cpu_bus_report((uint8_t)(second >> 16), (uint16_t)second);
  cpu->open_bus = high_first ? (uint8_t)value : (uint8_t)(value >> 8);
  uint8_t *const ram = cpu->ram;
  uint16_t old;
  memcpy(&old, ram + off, 2);
  memcpy(ram + off, &value, 2);
  if (high_first) {
    debug_on_wram_write_byte(off + 1, (uint8_t)(old >> 8), (uint8_t)(value >> 8));
    debug_on_wram_write_byte(off, (uint8_t)old, (uint8_t)value);
  } else {
    debug_on_wram_write_byte(off, (uint8_t)old, (uint8_t)value);
    debug_on_wram_write_byte(off + 1, (uint8_t)(old >> 8), (uint8_t)(value >> 8));
  }
}

bool bridge_bus_write_word(void *user, uint32_t lo24, uint32_t hi24, uint16_t value,
                           bool high_first) {
  CpuState *cpu = (CpuState *)user;
  lo24 &= 0xFFFFFF;
  hi24 &= 0xFFFFFF;
  // The common case, with no call, in front: the next two bytes of work RAM
  // that no hook watches and no "[regwrite]" line prints.
  Interp816 *const c = g_bridge_bus.view_core;
  // Banks $7E and $7F with one compare for both banks and the last byte of
  // $7F (whose next byte is not work RAM): there the offset is the address
  // less $7E0000, and $7E:FFFF's next byte is $7F:0000, the next offset.
  // Only a byte in $2100-$43FF asks for the "[regwrite]" switch. Else the
  // low mirror, with one compare for an I/O bank and the mirror's last byte.
  uint32_t off = lo24 - 0x7E0000;
  bool plain;
  if (off < 0x1FFFF) {
    plain = (uint16_t)(off - 0x20FF) > 0x2300 || regwrite_known_off();
  } else {
    off = lo24 & 0xFFFF;
    plain = (lo24 & 0x40FFFF) < 0x1FFF;
  }
  if (plain && hi24 == lo24 + 1 && !wram_store_watched() && (!c || c->user == cpu)) {
    // The counters before the store, their time after it: the store may
    // alias anything, and nothing on its way looks at either.
    const uint64_t views = bridge_take_view_counts(c);
    unwatched_wram_next_pair(cpu, lo24, off, value, high_first);
    bridge_charge_view_time<false, true>(c, views, 2, 16);
    // A word within one page hands the core its view.
    if ((lo24 & 0xFFF) != 0xFFF && store_view_wanted(c, lo24)) give_store_view(c, cpu, lo24);
    return true;
  }
  return word_store_other(cpu, lo24, hi24, value, high_first);
}

// ---- Timing, epochs and cache views ----

void bridge_bus_timing_begin() { bridge_timing_on(); }

void bridge_bus_timing_end() { bridge_timing_off(); }

void bridge_bus_timing_totals(uint32_t *accesses, uint64_t *master_clocks) {
  const InterpBridgeCarried &rb = g_bridge_bus.carried;
  if (accesses) *accesses = rb.bus_cycles;
  if (master_clocks) *master_clocks = rb.bus_master;
}

void bridge_epochs(BridgeEpochs *out) {
  if (!out) return;
  const BridgeBusState &b = g_bridge_bus;
  out->write = b.carried.write_epoch;
  out->volatile_read = b.volatile_read_epoch;
  out->continuous_read = b.carried.continuous_read_epoch;
  out->progress = b.carried.dynamic_progress_epoch;
}

const BridgeDynamicValue *bridge_dynamic_values() { return g_bridge_bus.carried.dynamic_values; }

uint64_t interp_bridge_apu_pending() { return g_bridge_bus.carried.apu_pending_master; }

// The cache and the four epochs; the pending APU time, the bus timing and the
// scheduler's fields between them in the carried record stay.
void interp_bridge_reset_dynamic_cache() {
  BridgeBusState &b = g_bridge_bus;
  memset(b.carried.dynamic_values, 0, sizeof(b.carried.dynamic_values));
  b.carried.continuous_read_epoch = 0;
  b.carried.dynamic_progress_epoch = 0;
  b.volatile_read_epoch = 0;
  b.carried.write_epoch = 0;
}

void bridge_bus_frame_reset() {
  BridgeBusState &b = g_bridge_bus;
  // A frame left by a long jump may leave what a step put off: the frame
  // boundary's sync ran the APU past a sync, and owed clocks still run.
  s_apu_sync_master = kApuNoSync;
  bridge_apu_settle();
  b.in_step = false;
  b.rom_key_fresh = false;
  b.entry_regs = nullptr;  // a run left by a long jump copies nothing more out
  b.beam_limit = 0;
  b.carried.bus_timing_active = 0;
  bridge_store_gate_shut();
}

// ---- Rollback blob ----

size_t interp_bridge_rb_state_size() { return sizeof(InterpBridgeState); }

void interp_bridge_rb_state_save(void *buffer) {
  if (!buffer) return;
  InterpBridgeState st;
  st.magic = kInterpBridgeStateMagic;
  st.zero = 0;
  st.carried = g_bridge_bus.carried;
  memcpy(buffer, &st, sizeof(st));
}

// An instruction makes only a handful of bus accesses.
constexpr uint32_t kBusCyclesMax = 255;

static bool rb_state_valid(const InterpBridgeState &st) {
  if (st.magic != kInterpBridgeStateMagic) return false;
  const InterpBridgeCarried &rb = st.carried;
  if (rb.bus_timing_active > 1 || rb.lle_wai_yield > 1 || rb.lle_resume_pc24 > 0xFFFFFF ||
      rb.bus_cycles > kBusCyclesMax)
    return false;
  for (int i = 0; i < kBridgeDynamicSlots; i++) {
    const BridgeDynamicValue &e = rb.dynamic_values[i];
    if (e.valid > 1) return false;
    if (e.valid && (e.addr > 0xFFFFFF || bridge_dynamic_slot(e.addr) != (uint32_t)i)) return false;
  }
  return true;
}

int interp_bridge_rb_state_valid(const void *buffer) {
  if (!buffer) return 0;
  InterpBridgeState st;
  memcpy(&st, buffer, sizeof(st));
  return rb_state_valid(st) ? 1 : 0;
}

int interp_bridge_rb_state_load(const void *buffer) {
  if (!buffer) return 0;
  InterpBridgeState st;
  memcpy(&st, buffer, sizeof(st));
  if (!rb_state_valid(st)) return 0;
  InterpBridgeCarried &rb = g_bridge_bus.carried;
  if (st.carried.lle_resume_pc24 != rb.lle_resume_pc24)
    resume_ring_note(kResumeSiteRollback, kResumeKindRestore, rb.lle_resume_pc24,
                     st.carried.lle_resume_pc24, 0);
  rb = st.carried;
  // The calm limit lies below the deadline it was worked out with.
  g_bridge_bus.calm_limit = 0;
  // The loaded APU is where the state put it.
  s_apu_sync_master = kApuNoSync;
  s_apu_clocks_due = 0;
  return 1;
}

// What the interpreter bridge's two halves share: the bus side's state
// record, which the run core's step reads and writes on every instruction,
// and the small helpers both halves use on that path, inline so that the
// step pays no call for them. Only runtime/interp_bridge_*.cpp include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/interp816.h"
#include "snes/snes.h"

// The mapping the plain-ROM page table was built for.
struct RomPageKey {
  const Cart *cart;
  const uint8_t *rom;
  const uint8_t *sram;
  uint32_t rom_size;
  uint32_t cart_sram_size;
  int32_t sram_size;
  CartType type;
};

constexpr int kRomPages = 4096;  // 4 KiB pages of the 24-bit space

// The core's registers, PC, PB, DB and flag bytes lie in one run of 23 bytes
// from A to the E flag; a register block keeps them as three words (the last
// with the byte after the E flag masked off where it is compared), so that
// taking and comparing one is a few loads and stores.
constexpr size_t kRegBlockAt = offsetof(Interp816, A);
constexpr size_t kRegBlockLen = offsetof(Interp816, e_flag) + 1 - kRegBlockAt;
static_assert(kRegBlockLen == 23 && offsetof(Interp816, PC) == kRegBlockAt + 8 &&
                  offsetof(Interp816, PB) == kRegBlockAt + 12 &&
                  offsetof(Interp816, c_flag) == kRegBlockAt + 14 &&
                  kRegBlockAt + 24 <= sizeof(Interp816),
              "A to the E flag must lie in one run of 23 bytes with a byte to spare after it");
constexpr uint64_t kRegBlockLastMask = 0x00FFFFFFFFFFFFFFull;

struct RegBlock {
  uint64_t w0, w1, w2;  // A X Y S | PC D PB DB C Z | V N I D X M E
};
static_assert(sizeof(RegBlock) == kRegBlockLen + 1, "a register block is the 24 bytes from A");

// All mutable state of the bus side (one instance, g_bridge_bus).
struct BridgeBusState {
  // What a rollback carries, the scheduler's resume PC, WAI stop and
  // deadline included: the blob stores this record as it stands.
  InterpBridgeCarried carried;
  uint64_t volatile_read_epoch;  // not carried

  // Line budgets of the "TARVEX_APU_PORT_DIAG" lines and the last word of
  // $2140 reported.
  uint32_t port_write_reports;
  uint32_t port_wordwrite_reports;
  uint32_t port_wordread_reports;
  uint16_t port_last_word = 0xFFFF;

  // Plain-ROM pages of the read path: one pointer per 4 KiB page, found on
  // first use and forgotten whenever the cartridge or save-RAM mapping
  // moves. Within one interpreted run the key can only move through a
  // write, a read that leaves plain ROM and work RAM, a pre-opcode hook or a
  // bounce into native code, so it is checked once per run and again after
  // any of these that may move it (rom_key_fresh cleared). Those that
  // provably cannot leave it fresh: work-RAM stores no hook sees, and the
  // multiplier's and divider's stores and results and HVBJOY reads that make
  // no sync of the beam.
  RomPageKey rom_page_key;
  bool in_step;
  bool rom_key_fresh;
  uint32_t rom_key_generation;  // times the key moved and the pages were forgotten
  // The core whose step is running. It reads plain-ROM and work-RAM pages
  // itself (its views); the ROM pages come from the table, so its views are
  // forgotten whenever the table is.
  Interp816 *view_core;
  // A lean step leaves copying the registers into the CPU record until
  // something may look at them: entry_regs, where set, says the record is
  // behind and points at A to the E flag as the step began (a register
  // block, which the run core keeps in its fingerprint ring).
  const RegBlock *entry_regs;
  // Lean steps on a board without coprocessors also leave the beam behind
  // the master clock while every sync they skip would only count
  // (snes_count_only_room): beam_limit is then the master clock from which
  // the next sync may do more than count (a clock past a room of at least
  // one, so never 0), and 0 while the beam is not held, so that one test
  // says both whether it is held and whether a target is still inside.
  uint64_t beam_limit;
  // A plain slice's clock limit (the run core's calm_limit_now): a step
  // ending at or below it charges its time with the clock's stores alone.
  // It rests on the beam being held, so a catch-up forgets it (0).
  uint64_t calm_limit;
  // The bus cycles a plain slice's step charged by calm calls: reads of the
  // low mirror of work RAM (bytes and words) and the short ways of HVBJOY and of the
  // multiply and divide results, which move only the read epochs, the
  // watched values' cache (and with it maybe the progress epoch), the bus
  // address and the open bus, and leave the machine, its lines, the ROM key
  // and the views alone; and the stores to the multiplier and divider
  // while the beam is held and, while the running core's code lies in ROM,
  // to work RAM that nothing watches, which move the write epoch and those
  // fields or bytes alone. A step whose every charged cycle is one of them
  // may be followed by a quiet step (see the run core's Decoded runs). The
  // run core zeroes it as such a step begins.
  uint32_t calm_cycles;
  // The running core's store views (give_store_view): their stores are the
  // work-RAM stores that nothing watches (no write log or stage-window hook;
  // the "[regwrite]" switch not on, and known off for the pages that hold
  // its offsets), made while the bus timing is on and the core's code view
  // lies in the cartridge's ROM, so that each is a calm call's store: it
  // moves what unwatched_wram_store moves (bus time, write epoch, bus address
  // and open bus), and calm_cycles, at once. The gate's word is the bus
  // timing's switch where the rest holds as the key's check found it
  // (bridge_store_gate_check), else a zero: the rest moves only where the key
  // is checked again before the next step (a hook, native code, a new run)
  // or in a store through the owner's general paths, which shut the gate.
  Interp816StoreGate store_gate;
  const uint8_t *rom_page[kRomPages];
  uint8_t rom_page_state[kRomPages];  // 0 not looked at, 1 plain ROM, 2 anything else
};

extern BridgeBusState g_bridge_bus;

// Copies the interpreter's registers and flag bytes into the CPU record and
// rebuilds P; the run loop does it before every instruction.
// A, X, Y and S lie in that order at the start of both records: one copy.
static_assert(offsetof(CpuState, A) == 0 && offsetof(CpuState, X) == 2 &&
                  offsetof(CpuState, Y) == 4 && offsetof(CpuState, S) == 6 &&
                  offsetof(Interp816, X) == offsetof(Interp816, A) + 2 &&
                  offsetof(Interp816, Y) == offsetof(Interp816, A) + 4 &&
                  offsetof(Interp816, S) == offsetof(Interp816, A) + 6,
              "A, X, Y and S must lie in a row in both records");
// From the bytes of a core's register run (kRegBlockAt on: a core's own, or
// a register block kept of one), P built as interp816_getFlags builds it.
inline void bridge_sync_reg_bytes(const unsigned char *at, CpuState *cpu) {
  auto byte = [at](size_t field) { return at[field - kRegBlockAt]; };
  memcpy(&cpu->A, at, 8);
  memcpy(&cpu->D, at + (offsetof(Interp816, D) - kRegBlockAt), 2);
  cpu->DB = byte(offsetof(Interp816, DB));
  cpu->PB = byte(offsetof(Interp816, PB));
  cpu->c_flag = byte(offsetof(Interp816, c_flag));
  cpu->z_flag = byte(offsetof(Interp816, z_flag));
  cpu->v_flag = byte(offsetof(Interp816, v_flag));
  cpu->n_flag = byte(offsetof(Interp816, n_flag));
  cpu->i_flag = byte(offsetof(Interp816, i_flag));
  cpu->d_flag = byte(offsetof(Interp816, d_flag));
  cpu->m_flag = byte(offsetof(Interp816, m_flag));
  cpu->x_flag = byte(offsetof(Interp816, x_flag));
  cpu->e_flag = byte(offsetof(Interp816, e_flag));
  cpu->P = (uint8_t)(cpu->n_flag << 7 | cpu->v_flag << 6 | cpu->m_flag << 5 | cpu->x_flag << 4 |
                     cpu->d_flag << 3 | cpu->i_flag << 2 | cpu->z_flag << 1 | cpu->c_flag);
  g_bridge_bus.entry_regs = nullptr;
}
inline void bridge_sync_regs(const Interp816 *c, CpuState *cpu) {
  bridge_sync_reg_bytes(reinterpret_cast<const unsigned char *>(c) + kRegBlockAt, cpu);
}

// The registers as the lean step began, into the CPU record, where it is
// behind: every callback does this first, and a run before it ends.
inline void bridge_regs_catch_up(CpuState *cpu) {
  if (const RegBlock *b = g_bridge_bus.entry_regs)
    bridge_sync_reg_bytes(reinterpret_cast<const unsigned char *>(b), cpu);
}

// The beam brought to the master clock where lean steps left it behind.
inline void bridge_beam_catch_up(const CpuState *cpu) {
  g_bridge_bus.calm_limit = 0;
  if (!g_bridge_bus.beam_limit) return;
  g_bridge_bus.beam_limit = 0;
  if (Snes *snes = g_snes) snes_sync_master_clock(snes, cpu->master_clock);
}

// Both, before anything that may look at the machine.
inline void bridge_machine_catch_up(CpuState *cpu) {
  bridge_regs_catch_up(cpu);
  bridge_beam_catch_up(cpu);
}

// A lean step's sync of the beam to target: held back while it would only
// count, made (with all held back before it) once it may do more.
inline __attribute__((always_inline)) void bridge_beam_follow(Snes *snes, uint64_t target) {
  BridgeBusState &b = g_bridge_bus;
  if (b.beam_limit) {
    if (target < b.beam_limit) return;
    b.beam_limit = 0;
    snes_sync_master_clock(snes, target);
    return;
  }
  const uint64_t now = snes->masterClock;
  const uint64_t room = snes_count_only_room(snes);
  if (target > now && target - now < room) {
    b.beam_limit = now + room;
    return;
  }
  snes_sync_master_clock(snes, target);
}

inline bool bridge_sa1_present(const Snes *snes) {
  return snes && snes->cart && snes->cart->type == kCartSa1 && snes->cart->sa1;
}

// The key moved: every page is looked at again and the running core's views
// are forgotten.
void bridge_rom_key_moved(const Cart *cart);

// The store gate's word while it is shut.
inline constexpr uint32_t kBridgeStoreGateShut = 0;

// The store gate worked out from the hooks and the switch as they stand,
// for the cartridge whose key was just checked; the cartridge's part (its
// ROM, its bus address) is set where the key moves (bridge_rom_key_moved),
// which a new cartridge or image does.
// Out of line, so that the key's check stays small where it is inline.
void bridge_store_gate_check();

// Shuts the store gate until the next check: what a store through the
// owner's general paths may run could move the hooks.
inline void bridge_store_gate_shut() { g_bridge_bus.store_gate.open = &kBridgeStoreGateShut; }

// Checks the key against the machine.
inline void bridge_check_rom_key_alone(const Cart *cart) {
  BridgeBusState &b = g_bridge_bus;
  const RomPageKey &k = b.rom_page_key;
  if (k.cart != cart || k.rom != cart->rom || k.sram != g_sram || k.rom_size != cart->romSize ||
      k.cart_sram_size != cart->sramSize || k.sram_size != g_sram_size || k.type != cart->type)
    bridge_rom_key_moved(cart);
  b.rom_key_fresh = b.in_step;
}

// Checks the key against the machine, and the store gate with it.
inline void bridge_check_rom_key(const Cart *cart) {
  bridge_check_rom_key_alone(cart);
  bridge_store_gate_check();
}

// The key's check of a read inside a step: the store gate is checked only
// where it is shut. An open gate stays open: no read moves the hooks or the
// switch it was worked out from (a store that may move them shuts it, and
// whatever else may runs outside the step, whose start checks it again).
inline void bridge_check_rom_key_for_read(const Cart *cart) {
  bridge_check_rom_key_alone(cart);
  if (g_bridge_bus.store_gate.open == &kBridgeStoreGateShut) bridge_store_gate_check();
}

// The interpreter's view callback: the page of a 24-bit address that its
// views may read straight from, or null.
const uint8_t *bridge_view_page(void *user, uint32_t addr24);

// The opcode functions a decoded run takes for LDA $4212, LDA $4214-$4217
// and STA $4202-$4206 with an 8-bit accumulator: the interpreter's step
// over each, with the access on the bus side's path for HVBJOY, the
// multiplier's and divider's results or their stores at once.
int bridge_run_lda_hvbjoy(Interp816 *c, uint32_t pc24, const uint8_t *at);
int bridge_run_lda_result(Interp816 *c, uint32_t pc24, const uint8_t *at);
int bridge_run_sta_math(Interp816 *c, uint32_t pc24, const uint8_t *at);

// The bus timing's switch is 0 or 1 (bridge_timing_on/_off, and a loaded
// blob is refused otherwise), so its first byte says it: one compare of
// memory where the word would be loaded and tested.
inline bool bridge_bus_timed() { return switch_byte_on(g_bridge_bus.carried.bus_timing_active); }

// Charges the reads the running core made through its views as
// bridge_bus_read would have, one by one: bus time (a view's page lies in
// one speed region), the cartridge's last bus address and the open-bus
// value. Runs before anything else touches the bus.
// cpu: the core's CPU record (its user pointer). accesses, master: the bus
// timing's totals, which the reads are added to and stored back from; the
// caller gets them in registers, as the stores after them (a byte store may
// alias anything) would otherwise make it load them again.
// snes: the machine (g_snes), which the caller has at hand too; kMachine:
// the caller knows there is one. kReport false leaves the bus address and
// the open bus to the caller (bridge_report_view_last), which reports the
// latest reads' before anything but the core's own callbacks looks.
template <bool kMachine = false, bool kReport = true>
inline __attribute__((always_inline)) void bridge_take_view_reads_into(Interp816 *c, CpuState *cpu, Snes *snes,
                                                                       uint32_t &accesses,
                                                                       uint64_t &master) {
  InterpBridgeCarried &rb = g_bridge_bus.carried;
  const uint32_t last = c->view_last;
  const uint32_t code = c->code_reads, data = c->data_reads;
  const uint8_t byte = c->view_byte;
  c->code_reads = 0;
  c->data_reads = 0;
  // The step's bus timing is on (the run core's step turned it on) unless a
  // run nested in the step turned it off: laid out for the first.
  if (__builtin_expect(bridge_bus_timed(), 1)) {
    accesses += code + data;
    // Views lie only outside the I/O banks' low halves (bridge_view_page);
    // without FastROM every such page takes 8 clocks.
    if (!g_memsel) {
      master += (uint64_t)(code + data) * 8;
    } else {
      if (code) master += (uint64_t)code * cpu_page_speed_outside_io(c->code_view_end);
      if (data) master += (uint64_t)data * cpu_page_speed_outside_io(c->data_view_end);
    }
    rb.bus_cycles = accesses;
    rb.bus_master = master;
  }
  if (!kReport) return;
  if (kMachine || snes) cart_note_cpu_bus(snes->cart, (uint8_t)(last >> 16), (uint16_t)last);
  cpu->open_bus = byte;
}

// What bridge_take_view_reads_into<kMachine, false> left out: the latest
// view read's address for the cartridge and its byte on the bus.
inline void bridge_report_view_last(const Interp816 *c, CpuState *cpu, Snes *snes) {
  cart_note_cpu_bus(snes->cart, (uint8_t)(c->view_last >> 16), (uint16_t)c->view_last);
  cpu->open_bus = c->view_byte;
}

// The same where the totals stay in the bus timing (a callback's first step).
inline void bridge_take_view_reads_of(Interp816 *c, CpuState *cpu) {
  InterpBridgeCarried &rb = g_bridge_bus.carried;
  const uint32_t last = c->view_last;
  const uint32_t code = c->code_reads, data = c->data_reads;
  c->code_reads = 0;
  c->data_reads = 0;
  if (bridge_bus_timed()) {
    rb.bus_cycles += code + data;
    if (!g_memsel) {
      rb.bus_master += (uint64_t)(code + data) * 8;
    } else {
      if (code) rb.bus_master += (uint64_t)code * cpu_page_speed_outside_io(c->code_view_end);
      if (data) rb.bus_master += (uint64_t)data * cpu_page_speed_outside_io(c->data_view_end);
    }
  }
  cpu_bus_report((uint8_t)(last >> 16), (uint16_t)last);
  cpu->open_bus = c->view_byte;
}

inline void bridge_take_view_reads_of(Interp816 *c) { bridge_take_view_reads_of(c, (CpuState *)c->user); }

inline void bridge_take_view_reads() {
  Interp816 *c = g_bridge_bus.view_core;
  if (c && (c->code_reads | c->data_reads)) bridge_take_view_reads_of(c);
}

// Whether the reads through the running core's views, if there is one, are
// reads of cpu's bus (the callbacks' record is its user): a callback for cpu
// may then take them with bridge_take_view_time_and.
inline bool bridge_views_of(const CpuState *cpu) {
  const Interp816 *c = g_bridge_bus.view_core;
  return !c || c->user == cpu;
}

// What the views' reads of fast pages save under FastROM (both: the code
// and data counts, code low): 2 clocks each.
inline uint64_t bridge_view_fast_saving(const Interp816 *c, uint64_t both) {
  return (uint64_t)(uint32_t)both * (8 - cpu_page_speed_outside_io(c->code_view_end)) +
         (both >> 32) * (8 - cpu_page_speed_outside_io(c->data_view_end));
}

// What bridge_take_view_reads leaves for a callback whose access follows at
// once and reports its own address to the cartridge and leaves its own byte
// on the bus, with nothing between that looks at either: the reads' bus
// time, with the callback's own (accesses of clocks master clocks in all)
// added in the same step. The address and byte the take would leave are
// overwritten unseen. (bridge_views_of holds.) Without FastROM every view
// read takes 8 clocks, so their time is one product; under it those of fast
// pages take 2 less. Both view counters are read and cleared as one word,
// cleared whether they held reads or not.
static_assert(offsetof(Interp816, data_reads) == offsetof(Interp816, code_reads) + 4,
              "the view counters must lie side by side");
// Its two halves, for a callback that has the running core c (or null) at
// hand: the counters read and cleared, then their time and the callback's
// own charged. Nothing on the short paths looks at either, so they read the
// counters before their own stores (a byte store may alias anything, and
// the core would have to be found again) and charge the time last, where it
// keeps no register across their own work.
inline __attribute__((always_inline)) uint64_t bridge_take_view_counts(Interp816 *c) {
  uint64_t both = 0;
  if (c) {
    memcpy(&both, &c->code_reads, 8);
    memset(&c->code_reads, 0, 8);
  }
  return both;
}
// Whether the running core's code view lies in the cartridge's ROM (one
// unsigned compare of the addresses: none lies there without an image).
inline bool bridge_code_in_rom(const Interp816 *c) {
  const Cart *cart = g_snes ? g_snes->cart : nullptr;
  return cart && (uintptr_t)c->code_view - (uintptr_t)cart->rom < (uintptr_t)cart->romSize;
}
// kCalm: a calm call's time, counted in BridgeBusState::calm_cycles too;
// kCalmStore: a store's, counted there while the running core c runs code
// in ROM, which no store reaches.
template <bool kCalm = false, bool kCalmStore = false>
inline __attribute__((always_inline)) void bridge_charge_view_time(const Interp816 *c, uint64_t both,
                                                                  uint32_t accesses, uint32_t clocks) {
  InterpBridgeCarried &rb = g_bridge_bus.carried;
  if (bridge_bus_timed()) {
    const uint32_t views = (uint32_t)both + (uint32_t)(both >> 32);
    rb.bus_cycles += accesses + views;
    if (kCalm) g_bridge_bus.calm_cycles += accesses + views;
    if (kCalmStore && c && bridge_code_in_rom(c)) g_bridge_bus.calm_cycles += accesses + views;
    uint64_t m = (uint64_t)views * 8 + clocks;
    if (g_memsel && both) [[unlikely]]
      m -= bridge_view_fast_saving(c, both);
    rb.bus_master += m;
  }
}
inline __attribute__((always_inline)) void bridge_take_view_time_and(uint32_t accesses, uint32_t clocks) {
  Interp816 *const c = g_bridge_bus.view_core;
  bridge_charge_view_time(c, bridge_take_view_counts(c), accesses, clocks);
}

// Whether the beam is held behind the master clock while a sync to target
// would only count (bridge_beam_follow): an access that does not look at the
// beam may leave it so, as the lean steps do, since a later sync to a later
// target leaves the machine as the two would. The machine's own hold
// (g_snes_beam_hold) is off whenever the bridge holds the beam: the bridge
// takes its hold only where snes_count_only_room leaves room, which it
// leaves none under the machine's hold, and snes_beam_hold catches the beam
// up from the bridge's hold before it takes the machine's (the bus unit
// registers bridge_beam_catch_up of the CPU as its hook).
inline bool bridge_beam_held_for(uint64_t target) {
  const BridgeBusState &b = g_bridge_bus;
  return target < b.beam_limit;
}

// The step's bus timing (the public bridge_bus_timing_begin and _end).
inline void bridge_timing_on() {
  InterpBridgeCarried &c = g_bridge_bus.carried;
  c.bus_cycles = 0;
  c.bus_master = 0;
  c.bus_timing_active = 1;
}

inline void bridge_timing_off() { g_bridge_bus.carried.bus_timing_active = 0; }

// What the frame reset clears of the bus side: the step marks and the bus
// timing; the page table, the epochs and the cache stay.
void bridge_bus_frame_reset();

void bridge_bus_reload_switches();

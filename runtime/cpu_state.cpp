// CPU state record, the slow paths of the guest bus accessors, access timing
// and the optional write logs.

#include "runtime/cpu_state.h"

#include <cstdlib>
#include <cstring>

#include "platform/env_switches.h"
#include "platform/platform.h"
#include "runtime/common_cpu_infra.h"
#include "snes/interp816.h"
#include "runtime/interp_bridge.h"
#include "runtime/rtl_io.h"

// Decodes a guest bank and address into work RAM, registers, cartridge, save RAM, open bus or ROM,
// then performs the byte or word access there. Each access leaves its last byte in open_bus, which
// later unmapped reads return. Words are split wherever their two bytes can land in different
// regions. The paced variants charge master_clock first and then make the ordinary access. Stores
// also feed two optional logs, one for a named routine's scope and one for an address range; both
// read their switches on first use, and a single gate flag keeps them out of the store path while
// neither is wanted.
CpuState g_cpu;

CpuStoreHooks g_cpu_hooks;

// Cannot collide with a real offset: offsets are masked with g_sram_size - 1, which stays below
// 0x80000000.
static constexpr uint32_t kNoSram = 0xFFFFFFFFu;

// The memset also clears the ram pointer and open_bus, so ram must be assigned after it. P = 0x34
// has bits 0x20, 0x10 and 0x04 set, which are M, X and I; the separate flag fields are set to
// agree with it. e_flag has no bit in P.
void cpu_state_init(CpuState *cpu, uint8_t *ram) {
  memset(cpu, 0, sizeof(*cpu));
  cpu->S = 0x01FF;
  cpu->P = 0x34;
  cpu->m_flag = 1;
  cpu->x_flag = 1;
  cpu->e_flag = 1;
  cpu->i_flag = 1;
  cpu->ram = ram;
}

// While count is 0, as it is at start, both store checks below reject every offset.
static CpuStageWindow s_stage_window;

void cpu_set_stage_window_store_hook(CpuStageWindowStoreHook hook) {
  g_cpu_hooks.g_cpu_stage_window_store_hook = hook;
}

// Keeps its own copy, so the caller's record need not outlive the call. Null installs an empty
// window, which ends the reports.
void cpu_set_stage_window(const CpuStageWindow *window) {
  s_stage_window = window ? *window : CpuStageWindow{};
}

const CpuStageWindow *cpu_stage_window() { return &s_stage_window; }

static void stage_window_report(uint32_t wram_offset) {
  CpuStageWindowStoreHook hook = g_cpu_hooks.g_cpu_stage_window_store_hook;
  if (hook) hook(wram_offset, g_interp816_cur_pc);
}

// One unsigned comparison tests both ends. With first = 0x100 and count = 0x10, offset 0x10F gives
// 0x0F and is reported, 0x110 gives 0x10 and is not, and 0xFF wraps to 0xFFFFFFFF and is not.
void cpu_stage_window_store8(uint32_t off) {
  if (off - s_stage_window.first < s_stage_window.count) stage_window_report(off);
}

// Makes at most one report per word, even when both bytes lie in the window.
void cpu_stage_window_store16(uint32_t off) {
  const CpuStageWindow &w = s_stage_window;
  // Accepts any word that touches the window. With first = 0x100 and count = 0x10, offsets 0xFF
  // (giving 0) to 0x10F (giving 0x10) pass and 0x110 (giving 0x11) fails. The count test is
  // separate because an empty window would otherwise accept the word ending at first.
  if (!w.count || off + 1 - w.first > w.count) return;
  const uint32_t rel = off - w.first;  // wraps for the word ending at the first byte
  // The mask has a bit for each of the first 32 offsets of the window; the rel < 32 test must come
  // first, since shifting by more would be undefined. A set bit reports the word by its high
  // byte's offset.
  const bool high = rel < 32 && (w.report_high_mask >> rel & 1);
  stage_window_report(high ? off + 1 : off);
}

void recomp_write_internal_reg(uint16_t addr, uint8_t value) {
  if (g_snes) snes_writeReg(g_snes, addr, value);
}

uint8_t recomp_read_internal_reg(uint16_t addr) {
  // Without a machine the register is unmapped: the bus keeps its byte.
  return g_snes ? snes_readReg(g_snes, addr) : g_cpu.open_bus;
}

// ---- Address decoding ----

static inline Cart *bus_cart() {
  Snes *snes = g_snes;
  return snes ? snes->cart : nullptr;
}

// Returns the offset into g_sram that an address reaches, or kNoSram when the board has no save
// RAM there. Both bytes of a word need their own call, because the second may leave the window or
// wrap to the start of a small RAM.
uint32_t cpu_sram_offset(uint8_t bank, uint16_t addr) {
  Cart *cart = bus_cart();
  if (g_sram_size <= 0 || !g_sram || !cart) return kNoSram;
  // Smaller RAMs repeat through their window by this mask, which works as a wrap only when the
  // size is a power of two.
  uint32_t mask = (uint32_t)g_sram_size - 1;
  switch (cart->type) {
    case kCartLoRom:
      // Each bank supplies 32 KiB: $71:0123 becomes 0x8123, which an 8 KiB RAM folds to 0x0123.
      // The lower range stops at $7D because $7E and $7F are work RAM.
      if (((bank >= 0x70 && bank <= 0x7D) || bank >= 0xF0) && addr < 0x8000)
        return ((((uint32_t)bank << 15) & 0x78000) | addr) & mask;
      return kNoSram;
    case kCartDsp1:
    case kCartDsp1HiRom:
      // Banks $20-$3F and $A0-$BF all show the same 8 KiB, as the bank does not enter the offset.
      if (addr >= 0x6000 && addr < 0x8000 && (bank & 0x60) == 0x20) return (addr & 0x1FFF) & mask;
      return kNoSram;
    case kCartHiRom:
      // Each bank supplies 8 KiB, chosen by its low six bits: $21:6010 becomes 0x42010 before the
      // mask.
      if (!(bank & 0x40) && addr >= 0x6000 && addr < 0x8000)
        return ((((uint32_t)bank << 13) & 0x7E000) | (addr & 0x1FFF)) & mask;
      return kNoSram;
    default:
      return kNoSram;
  }
}

enum BusRegion : uint8_t {
  kBusWram,
  kBusRegs,
  kBusCart,  // coprocessor window or whole-bus coprocessor board
  kBusSram,
  kBusOpenBus,  // LoROM hole without save RAM
  kBusRom,
};

// offset is meaningful for kBusWram and kBusSram alone; the other regions carry 0 and are reached
// by bank and address.
struct BusTarget {
  BusRegion region;
  uint32_t offset;  // work-RAM or save-RAM offset
};

static inline bool is_window_6000(uint16_t addr) { return addr >= 0x6000 && addr < 0x8000; }

// The tests run from the most general mapping to the board's own, and their order matters. Work
// RAM and registers come before any board, the whole-bus boards take everything left, and the
// save-RAM lookup must precede the open-bus test. Whatever no test claims counts as ROM.
static BusTarget classify(Cart *cart, uint8_t bank, uint16_t addr) {
  bool io_bank = !(bank & 0x40);
  // The cast makes banks below $7E wrap to large values, so just $7E and $7F pass. Bit 0 picks the
  // 64 KiB half: $7F:1234 is offset 0x11234.
  if ((uint8_t)(bank - 0x7E) < 2) return {kBusWram, (uint32_t)(bank & 1) << 16 | addr};
  if (io_bank && addr < 0x2000) return {kBusWram, addr};
  if (io_bank && addr < 0x6000) return {kBusRegs, 0};
  CartType type = cart ? cart->type : (CartType)kCartNone;
  if (type == kCartSuperFx || type == kCartSa1) return {kBusCart, 0};
  if (type == kCartCx4 && io_bank && is_window_6000(addr)) return {kBusCart, 0};
  // Banks $00-$1F and $80-$9F reach the coprocessor here; the same addresses in $20-$3F and
  // $A0-$BF fall through to the save-RAM lookup.
  if ((type == kCartDsp1 || type == kCartDsp1HiRom) && is_window_6000(addr) && (bank & 0x60) == 0)
    return {kBusCart, 0};
  // An armed S-DD1 channel answers CPU reads of its source with decompressed
  // bytes, so these reads go through the cartridge rather than a ROM pointer.
  if (type == kCartSdd1 && bank >= 0xC0 && addr >= 0x8000) return {kBusCart, 0};
  uint32_t so = cpu_sram_offset(bank, addr);
  if (so != kNoSram) return {kBusSram, so};
  if (type == kCartLoRom && io_bank && is_window_6000(addr)) return {kBusOpenBus, 0};
  return {kBusRom, 0};
}

static inline bool is_apu_port(uint16_t addr) { return addr >= 0x2140 && addr < 0x2180; }

// Called once per register access, so a word costs the same 256 as a byte. Accesses to $2140-$217F
// advance the APU pacing estimate as well.
static inline void charge_register_access(uint16_t addr) {
  g_main_cpu_cycles_estimate += 256;
  if (is_apu_port(addr)) g_apu_pace_cycles_estimate += 256;
}

static inline bool whole_bus_coprocessor(Cart *cart) {
  return cart && (cart->type == kCartSuperFx || cart->type == kCartSa1);
}

// ---- Reads ----

__attribute__((hot)) uint8_t cpu_read8_slow(CpuState *cpu, uint8_t bank, uint16_t addr) {
  Cart *cart = bus_cart();
  cpu_bus_report(bank, addr);
  BusTarget t = classify(cart, bank, addr);
  uint8_t v;
  switch (t.region) {
    case kBusWram:
      v = cpu->ram[t.offset];
      break;
    case kBusRegs:
      charge_register_access(addr);
      v = ReadRegOpenBus(addr, cpu->open_bus);
      break;
    case kBusCart:
      v = cart_read(cart, bank, addr);
      break;
    case kBusSram:
      v = g_sram[t.offset];
      break;
    case kBusOpenBus:
      // Returns early because nothing drove the bus: open_bus keeps the byte it already held.
      return cpu->open_bus;
    default:
      v = *RomPtr((uint32_t)bank << 16 | addr);
      break;
  }
  cpu->open_bus = v;
  return v;
}

// Returns a host pointer through which all 4 KiB of the page can be read directly, or null if that
// would not match the bus. page must be a multiple of $1000.
const uint8_t *cpu_plain_rom_page(uint8_t bank, uint16_t page) {
  Cart *cart = bus_cart();
  if (!cart || (page & 0xFFF)) return nullptr;
  switch (cart->type) {
    case kCartLoRom:
    case kCartHiRom:
    case kCartCx4:
    case kCartDsp1:
    case kCartDsp1HiRom:
      break;
    default:  // boards whose mapping moves at run time, or no ROM at all
      return nullptr;
  }
  // On these boards every bound classify tests (the bank, $2000, $6000,
  // $8000 and the save-RAM windows' bounds) is a multiple of $1000, so a
  // page lies in one region and its first byte says which.
  if (classify(cart, bank, page).region != kBusRom) return nullptr;
  const uint8_t *const base = RomPtr((uint32_t)bank << 16 | page);
  if (!base) return nullptr;
  // Compares the pointer of every byte, so a page that the ROM mapping breaks or folds partway is
  // refused. The sum cannot pass $FFFF, since page is aligned.
  for (uint32_t i = 1; i < 0x1000; i++)
    if (RomPtr((uint32_t)bank << 16 | (uint16_t)(page + i)) != base + i) return nullptr;
  return base;
}

// Classifies the first byte and handles the second by region, falling back to a separate byte read
// where the next address belongs to something else. The address wraps within the bank, and the
// high byte is what stays on the bus.
uint16_t cpu_read16_slow(CpuState *cpu, uint8_t bank, uint16_t addr) {
  Cart *cart = bus_cart();
  cpu_bus_report(bank, addr);
  uint16_t next = (uint16_t)(addr + 1);
  BusTarget t = classify(cart, bank, addr);
  uint8_t lo, hi;
  switch (t.region) {
    case kBusWram:
      if ((uint8_t)(bank - 0x7E) < 2) {
        lo = cpu->ram[t.offset];
        hi = cpu->ram[((uint32_t)(bank & 1) << 16) | next];  // wraps within the bank
      } else if (addr == 0x1FFF) {
        lo = cpu->ram[0x1FFF];
        // The low byte has to be on the bus before the second read, because an unmapped register
        // answers with it.
        cpu->open_bus = lo;
        hi = cpu_read8(cpu, bank, 0x2000);  // the register path, reported as $2000
      } else {
        lo = cpu->ram[addr];
        hi = cpu->ram[next];
      }
      break;
    case kBusRegs:
      charge_register_access(addr);
      if (is_apu_port(addr)) {
        // The APU ports are read as one word in a single call rather than as two byte reads.
        uint16_t w = ReadRegWord(addr);
        lo = (uint8_t)w;
        hi = (uint8_t)(w >> 8);
      } else {
        lo = ReadRegOpenBus(addr, cpu->open_bus);
        // Gets lo as its open-bus value, as though the low byte had just been driven.
        hi = ReadRegOpenBus(next, lo);
      }
      break;
    case kBusCart:
      lo = cart_read(cart, bank, addr);
      // The $6000-$7FFF coprocessor window ends here, so the high byte at $8000 goes back through
      // decoding. Whole-bus boards decode $8000 themselves.
      if (!whole_bus_coprocessor(cart) && addr == 0x7FFF) {
        cpu->open_bus = lo;
        hi = cpu_read8(cpu, bank, 0x8000);
      } else {
        hi = cart_read(cart, bank, next);
      }
      break;
    case kBusSram: {
      lo = g_sram[t.offset];
      // Looked up afresh instead of adding 1 to the offset: LoROM $70:7FFF is followed by $8000,
      // which is not save RAM, and in a small RAM the mask may wrap the next byte to offset 0.
      uint32_t so = cpu_sram_offset(bank, next);
      if (so != kNoSram) {
        hi = g_sram[so];
      } else {
        cpu_bus_report(bank, next);
        cpu->open_bus = lo;
        if (next < 0x2000 && !(bank & 0x40))
          hi = cpu->ram[next];
        else
          hi = cpu_read8(cpu, bank, next);
      }
      break;
    }
    case kBusOpenBus:
      // Read bytewise because the hole ends at $7FFF: a word there takes its low byte from the bus
      // and its high byte from $8000.
      lo = cpu_read8(cpu, bank, addr);
      hi = cpu_read8(cpu, bank, next);
      break;
    default: {
      // The image is padded, so the byte after the last one is readable.
      uint16_t w;
      // memcpy allows an odd address. Taking lo from the low half of w relies on a little-endian
      // host.
      memcpy(&w, RomPtr((uint32_t)bank << 16 | addr), 2);
      lo = (uint8_t)w;
      hi = (uint8_t)(w >> 8);
      break;
    }
  }
  cpu->open_bus = hi;
  return (uint16_t)(hi << 8 | lo);
}

// ---- Writes ----

void cpu_set_reg_write_observer(CpuRegWriteObserver observer) { g_cpu_hooks.g_cpu_reg_write_observer = observer; }

void cpu_write8_slow(CpuState *cpu, uint8_t bank, uint16_t addr, uint8_t value) {
  Cart *cart = bus_cart();
  cpu_bus_report(bank, addr);
  cpu->open_bus = value;
  // Noted before the store is carried out, so a state line or a halt shows memory as it was before
  // this write.
  if (g_cpu_hooks.g_cpu_wlog_gate) cpu_wlog_note(cpu, bank, addr, value, 1);
  BusTarget t = classify(cart, bank, addr);
  switch (t.region) {
    case kBusWram:
      cpu_wram_store8(cpu, t.offset, value);
      break;
    case kBusRegs:
      // The observer runs before WriteReg and therefore sees the machine before the register
      // changes. Word writes reach it as one call with width 2.
      if (g_cpu_hooks.g_cpu_reg_write_observer) g_cpu_hooks.g_cpu_reg_write_observer(bank, addr, value, 1);
      charge_register_access(addr);
      WriteReg(addr, value);
      break;
    case kBusCart:
      cart_write(cart, bank, addr, value);
      break;
    case kBusSram:
      g_sram[t.offset] = value;
      break;
    default:  // ROM and the LoROM hole drop writes
      break;
  }
}

void cpu_write16_slow(CpuState *cpu, uint8_t bank, uint16_t addr, uint16_t value) {
  Cart *cart = bus_cart();
  uint8_t lo = (uint8_t)value, hi = (uint8_t)(value >> 8);
  uint16_t next = (uint16_t)(addr + 1);
  cpu_bus_report(bank, addr);
  cpu->open_bus = lo;
  if (g_cpu_hooks.g_cpu_wlog_gate) cpu_wlog_note(cpu, bank, addr, value, 2);
  BusTarget t = classify(cart, bank, addr);
  switch (t.region) {
    case kBusWram:
      if (addr == 0xFFFF || addr == 0x1FFF) {
        // $7E/$7F:FFFF wraps within the bank; $1FFF's high byte is the register $2000.
        cpu_write8(cpu, bank, addr, lo);
        cpu_write8(cpu, bank, next, hi);
      } else {
        // The target offset is valid for both bytes here, since the two addresses whose successor
        // lies elsewhere were split off above.
        cpu_wram_store16(cpu, t.offset, value);
      }
      break;
    case kBusRegs:
      if (g_cpu_hooks.g_cpu_reg_write_observer) g_cpu_hooks.g_cpu_reg_write_observer(bank, addr, value, 2);
      charge_register_access(addr);
      WriteRegWord(addr, value);
      break;
    case kBusCart:
      cart_write(cart, bank, addr, lo);
      if (!whole_bus_coprocessor(cart) && addr == 0x7FFF)
        cpu_write8(cpu, bank, 0x8000, hi);
      else
        cart_write(cart, bank, next, hi);
      break;
    case kBusSram: {
      g_sram[t.offset] = lo;
      // The high byte is decoded by itself, as in the word read; past the end of the window it
      // becomes an ordinary byte write.
      uint32_t so = cpu_sram_offset(bank, next);
      if (so != kNoSram)
        g_sram[so] = hi;
      else
        cpu_write8(cpu, bank, next, hi);
      break;
    }
    default:
      break;
  }
  // Set again at the end because the bus held lo until now, and the high byte is the last one
  // driven.
  cpu->open_bus = hi;
}

// ---- Access timing ----

static inline uint32_t word_speed(uint8_t bank, uint16_t addr) {
  uint32_t base = (uint32_t)bank << 16;
  return cpu_region_speed(base | addr) + cpu_region_speed(base | (uint16_t)(addr + 1));
}

// Charges the clocks of one paced access, with a line per access under
// "TARVEX_PACELOG".
static void pace(CpuState *cpu, const char *kind, uint8_t bank, uint16_t addr, uint32_t sp) {
  // The clock advances before the access is made, so a register handler that looks at master_clock
  // sees the time with this access included.
  cpu->master_clock += sp;
  if (env_switch_on(kEnvPacelog))
    fprintf(stderr, "[pace] f=%d %s b=$%02X a=$%04X sp=%u\n", snes_frame_counter, kind, bank, addr, sp);
}

uint8_t cpu_read8_paced(CpuState *cpu, uint8_t bank, uint16_t addr) {
  pace(cpu, "r8", bank, addr, cpu_region_speed((uint32_t)bank << 16 | addr));
  return cpu_read8(cpu, bank, addr);
}

uint16_t cpu_read16_paced(CpuState *cpu, uint8_t bank, uint16_t addr) {
  pace(cpu, "r16", bank, addr, word_speed(bank, addr));
  return cpu_read16(cpu, bank, addr);
}

void cpu_write8_paced(CpuState *cpu, uint8_t bank, uint16_t addr, uint8_t value) {
  pace(cpu, "w8", bank, addr, cpu_region_speed((uint32_t)bank << 16 | addr));
  cpu_write8(cpu, bank, addr, value);
}

void cpu_write16_paced(CpuState *cpu, uint8_t bank, uint16_t addr, uint16_t value) {
  pace(cpu, "w16", bank, addr, word_speed(bank, addr));
  cpu_write16(cpu, bank, addr, value);
}

// ---- Per-routine write log ----

static FILE *s_wlog_file;
static int s_wlog_max_scopes = 3;
// Counts just the scopes that stored something; it numbers the CALL and EXIT lines and is held
// against s_wlog_max_scopes.
static int s_wlog_scopes_written;
static bool s_wlog_scope_open;
static bool s_wlog_scope_wrote;
static char s_wlog_prefix[128] = "vram_payload_handler_M";
static size_t s_wlog_prefix_len;
static char s_wlog_scope_name[80];
static uint16_t s_wlog_entry_a, s_wlog_entry_x, s_wlog_entry_y;
static uint8_t s_wlog_entry_m, s_wlog_entry_xf, s_wlog_entry_db, s_wlog_entry_pb;

// Address write log.
static int s_wlog_addr_enabled = -1;  // -1 not read, 0 off, 1 on
// The starting range is empty: no address is both at least 0xFFFF and at most 0.
static uint16_t s_wlog_addr_lo = 0xFFFF, s_wlog_addr_hi = 0;
static FILE *s_wlog_addr_file;
static uint64_t s_wlog_addr_lines;
static uint64_t s_wlog_addr_cap = 2000000;
static bool s_wlog_addr_state;
static int32_t s_wlog_halt_offset = -1;
static uint32_t s_wlog_halt_min;

// An address log not yet read (-1) holds the gate open, so that the next store reaches
// cpu_wlog_note and configures it. If it turns out to be off, the gate closes until a scope opens.
static void update_wlog_gate() {
  g_cpu_hooks.g_cpu_wlog_gate = (s_wlog_scope_open || s_wlog_addr_enabled != 0) ? 1 : 0;
}

static void wlog_func_configure() {
  // Set to 0 first, so a missing path or a failed open counts as read and off, and is not tried
  // again before a reload.
  g_cpu_hooks.g_wlog_func_configured = 0;
  const char *max = env_switch_text(kEnvWlogMaxcalls);
  if (max && *max) {
    char *end = nullptr;
    long v = strtol(max, &end, 10);
    // A value without digits, or one negative or too large for int, keeps the default. 0 is
    // accepted and allows no scope at all.
    if (end != max && v >= 0 && v <= 0x7FFFFFFF) s_wlog_max_scopes = (int)v;
  }
  const char *prefix = env_switch_text(kEnvWlogFuncPrefix);
  if (prefix && *prefix) snprintf(s_wlog_prefix, sizeof(s_wlog_prefix), "%s", prefix);
  s_wlog_prefix_len = strlen(s_wlog_prefix);
  const char *path = env_switch_text(kEnvWlog);
  if (!path || !*path) return;
  s_wlog_file = fopen(path, "w");
  if (s_wlog_file) g_cpu_hooks.g_wlog_func_configured = 1;
}

// To be asked before wlog_scope_enter, which neither reads the switches nor checks how many scopes
// are used up.
int wlog_scope_available() {
  if (g_cpu_hooks.g_wlog_func_configured < 0) wlog_func_configure();
  return (g_cpu_hooks.g_wlog_func_configured > 0 && !s_wlog_scope_open &&
          s_wlog_scopes_written < s_wlog_max_scopes)
             ? 1
             : 0;
}

bool wlog_scope_name_matches(const char *name) {
  if (g_cpu_hooks.g_wlog_func_configured < 0) wlog_func_configure();
  return name && strncmp(name, s_wlog_prefix, s_wlog_prefix_len) == 0;
}

// Scopes do not nest: entering while one is open changes nothing. The registers are copied now
// because the CALL line is written at the first store, when they may already have changed.
void wlog_scope_enter(const char *name) {
  if (g_cpu_hooks.g_wlog_func_configured <= 0 || s_wlog_scope_open) return;
  snprintf(s_wlog_scope_name, sizeof(s_wlog_scope_name), "%s", name ? name : "?");
  s_wlog_entry_a = g_cpu.A;
  s_wlog_entry_x = g_cpu.X;
  s_wlog_entry_y = g_cpu.Y;
  s_wlog_entry_m = g_cpu.m_flag;
  s_wlog_entry_xf = g_cpu.x_flag;
  s_wlog_entry_db = g_cpu.DB;
  s_wlog_entry_pb = g_cpu.PB;
  s_wlog_scope_open = true;
  s_wlog_scope_wrote = false;
  update_wlog_gate();
}

void wlog_scope_exit() {
  if (!s_wlog_scope_open) return;
  s_wlog_scope_open = false;
  // A scope without stores leaves no lines and uses up none of the allowed scopes. The counter
  // rises after the EXIT line, so CALL and EXIT carry the same number.
  if (s_wlog_scope_wrote && s_wlog_file) {
    fprintf(s_wlog_file, "# EXIT %d A=%04X X=%04X Y=%04X M=%d Xf=%d DB=%02X\n",
            s_wlog_scopes_written, g_cpu.A, g_cpu.X, g_cpu.Y, g_cpu.m_flag, g_cpu.x_flag, g_cpu.DB);
    fflush(s_wlog_file);
    s_wlog_scopes_written++;
  }
  s_wlog_scope_wrote = false;
  update_wlog_gate();
}

// Writes the CALL line ahead of the scope's first store. A word store of 0x00FF to $7E:0010 then
// reads "7E:0010=00FF w2"; a byte gets two digits.
static void wlog_func_write(uint8_t bank, uint16_t addr, uint16_t value, int width) {
  if (!s_wlog_file) return;
  if (!s_wlog_scope_wrote) {
    s_wlog_scope_wrote = true;
    fprintf(s_wlog_file, "# CALL %d %s A=%04X X=%04X Y=%04X M=%d Xf=%d DB=%02X PB=%02X\n",
            s_wlog_scopes_written, s_wlog_scope_name, s_wlog_entry_a, s_wlog_entry_x,
            s_wlog_entry_y, s_wlog_entry_m, s_wlog_entry_xf, s_wlog_entry_db, s_wlog_entry_pb);
  }
  fprintf(s_wlog_file, "%02X:%04X=%0*X w%d\n", bank, addr, width == 2 ? 4 : 2, value, width);
}

// ---- Address write log ----

static void wlog_addr_configure() {
  // Marks the switch as read before anything can fail, so each early return leaves the log off,
  // and the halt switch unread with it.
  s_wlog_addr_enabled = 0;
  const char *value = env_switch_text(kEnvWlogAddr);
  if (!value || !*value) return;
  unsigned lo = 0, hi = 0;
  char path[512];
  // Takes two hexadecimal addresses and a path, as in "2100:213F:log.txt". The path runs to the
  // end of the line, so it may itself contain colons.
  if (sscanf(value, "%x:%x:%511[^\n]", &lo, &hi, path) != 3 || !path[0]) return;
  FILE *f = fopen(path, "w");
  if (!f) return;
  // Unbuffered, so lines already written survive a crash of the program.
  setvbuf(f, nullptr, _IONBF, 0);
  s_wlog_addr_file = f;
  s_wlog_addr_lo = (uint16_t)lo;
  s_wlog_addr_hi = (uint16_t)hi;
  const char *cap = env_switch_text(kEnvWlogAddrCap);
  if (cap && *cap) {
    char *end = nullptr;
    // Base 0 accepts both decimal and 0x-prefixed numbers. A cap of 0 suppresses every line while
    // the halt test goes on working.
    unsigned long long v = strtoull(cap, &end, 0);
    if (end != cap) s_wlog_addr_cap = v;
  }
  s_wlog_addr_state = env_switch_text(kEnvWlogState) != nullptr;
  const char *halt = env_switch_text(kEnvWlogAddrHalt);
  unsigned off = 0, min = 0;
  // The minimum may be left out and is then 0, which halts on any value. "1F00:80" halts once a
  // byte of 0x80 or more is written to offset 0x1F00.
  if (halt && sscanf(halt, "%x:%x", &off, &min) >= 1) {
    s_wlog_halt_offset = (int32_t)(off & 0x1FFFF);
    s_wlog_halt_min = min;
  }
  s_wlog_addr_enabled = 1;
}

// Closes both logs and restores the defaults. The switches themselves are read at the next scope
// query or noted store, which the -1 states trigger.
void wlog_switches_reload() {
  if (s_wlog_file) fclose(s_wlog_file);
  if (s_wlog_addr_file) fclose(s_wlog_addr_file);
  s_wlog_file = s_wlog_addr_file = nullptr;
  g_cpu_hooks.g_wlog_func_configured = -1;
  s_wlog_max_scopes = 3;
  s_wlog_scopes_written = 0;
  s_wlog_scope_open = s_wlog_scope_wrote = false;
  snprintf(s_wlog_prefix, sizeof(s_wlog_prefix), "%s", "vram_payload_handler_M");
  // Zero would match every name, but wlog_scope_name_matches configures first while the state is
  // -1, and that computes the length.
  s_wlog_prefix_len = 0;
  s_wlog_addr_enabled = -1;
  s_wlog_addr_lo = 0xFFFF;
  s_wlog_addr_hi = 0;
  s_wlog_addr_lines = 0;
  s_wlog_addr_cap = 2000000;
  s_wlog_addr_state = false;
  s_wlog_halt_offset = -1;
  s_wlog_halt_min = 0;
  update_wlog_gate();
}

// Work-RAM offset that a CPU access reaches, or -1.
static inline int32_t wram_offset_of(uint8_t bank, uint16_t addr) {
  if ((uint8_t)(bank - 0x7E) < 2) return (int32_t)((uint32_t)(bank & 1) << 16 | addr);
  if (!(bank & 0x40) && addr < 0x2000) return addr;
  return -1;
}

// Reads direct-page values in bank 0 at D plus a fixed offset, wrapping at 16 bits. The field p34
// joins two reads into a 24-bit value: p36 = 7E and p34 = 1234 print as 7E1234.
static void wlog_addr_state_line(FILE *f) {
  CpuState *c = &g_cpu;
  uint16_t d = c->D;
  uint8_t keep_open_bus = c->open_bus;  // the probe reads must not move the bus
  uint8_t p57 = cpu_read8(c, 0, (uint16_t)(d + 0x57));
  uint8_t p56 = cpu_read8(c, 0, (uint16_t)(d + 0x56));
  uint16_t p54 = cpu_read16(c, 0, (uint16_t)(d + 0x54));
  uint8_t p53 = cpu_read8(c, 0, (uint16_t)(d + 0x53));
  uint8_t p52 = cpu_read8(c, 0, (uint16_t)(d + 0x52));
  uint8_t p4e = cpu_read8(c, 0, (uint16_t)(d + 0x4E));
  uint8_t p4a = cpu_read8(c, 0, (uint16_t)(d + 0x4A));
  uint8_t p46 = cpu_read8(c, 0, (uint16_t)(d + 0x46));
  uint8_t p42 = cpu_read8(c, 0, (uint16_t)(d + 0x42));
  uint16_t p3e = cpu_read16(c, 0, (uint16_t)(d + 0x3E));
  uint16_t p3c = cpu_read16(c, 0, (uint16_t)(d + 0x3C));
  uint16_t p38 = cpu_read16(c, 0, (uint16_t)(d + 0x38));
  uint16_t p34 = cpu_read16(c, 0, (uint16_t)(d + 0x34));
  uint8_t p36 = cpu_read8(c, 0, (uint16_t)(d + 0x36));
  c->open_bus = keep_open_bus;
  fprintf(f,
          " A=%04X X=%04X Y=%04X S=%04X D=%04X DB=%02X M=%u Xf=%u IPC=%06X p34=%02X%04X p38=%04X "
          "p3C=%04X p3E=%04X p42=%02X p46=%02X p4A=%02X p4E=%02X p52=%02X p53=%02X p54=%04X "
          "p56=%02X p57=%02X",
          c->A, c->X, c->Y, c->S, c->D, c->DB, (unsigned)c->m_flag, (unsigned)c->x_flag,
          g_interp_bridge.g_interp_wlog_pc24 & 0xFFFFFF, p36, p34, p38, p3c, p3e, p42, p46, p4a, p4e, p52, p53,
          p54, p56, p57);
}

[[noreturn]] static void wlog_halt(uint8_t byte) {
  const char *func = g_native_call.g_last_recomp_func ? g_native_call.g_last_recomp_func : "?";
  fprintf(stderr,
          "[wlog_addr] HALT: write of %02X to g_ram[%04lX] at frame=%d func=%s IPC=%06X -- "
          "exiting for post-mortem\n",
          byte, (long)s_wlog_halt_offset, snes_frame_counter, func, g_interp_bridge.g_interp_wlog_pc24 & 0xFFFFFF);
  if (g_interp_bridge.g_interp_recent_dump_hook) g_interp_bridge.g_interp_recent_dump_hook(512, stderr);
  fflush(nullptr);
  exit(42);
}

// lo_off/hi_off: work-RAM offsets of the low and high byte, or -1.
static void wlog_addr_write(uint8_t bank, uint16_t addr, uint16_t value, int width,
                            const char *via, int32_t lo_off, int32_t hi_off) {
  // Just the 16-bit address is compared: the bank plays no part, and a word counts by its first
  // byte.
  if (s_wlog_addr_file && addr >= s_wlog_addr_lo && addr <= s_wlog_addr_hi) {
    s_wlog_addr_lines++;
    if (s_wlog_addr_lines <= s_wlog_addr_cap) {
      FILE *f = s_wlog_addr_file;
      fprintf(f, "f%-6d %02X:%04X=%0*X w%d %s%s%s", snes_frame_counter, bank, addr,
              width == 2 ? 4 : 2, value, width, g_native_call.g_last_recomp_func ? g_native_call.g_last_recomp_func : "?",
              via ? " via=" : "", via ? via : "");
      if (s_wlog_addr_state) wlog_addr_state_line(f);
      fputc('\n', f);
    }
  }
  // Independent of the address range and the line cap. Each byte of a word is tested by its own
  // offset, and -1 never matches because the halt offset is at least 0 here.
  if (s_wlog_halt_offset >= 0) {
    if (lo_off == s_wlog_halt_offset && (uint8_t)value >= s_wlog_halt_min)
      wlog_halt((uint8_t)value);
    if (width == 2 && hi_off == s_wlog_halt_offset && (uint8_t)(value >> 8) >= s_wlog_halt_min)
      wlog_halt((uint8_t)(value >> 8));
  }
}

// Serves both logs. Each byte's work-RAM offset is derived from its own address: for a word at
// $7E:FFFF the high byte is offset 0, and for one at $00:1FFF it is -1, being register $2000.
void cpu_wlog_note(CpuState *cpu, uint8_t bank, uint16_t addr, uint16_t value, int width) {
  if (s_wlog_scope_open) wlog_func_write(bank, addr, value, width);
  if (s_wlog_addr_enabled < 0) {
    wlog_addr_configure();
    update_wlog_gate();
  }
  if (s_wlog_addr_enabled > 0)
    wlog_addr_write(bank, addr, value, width, nullptr, wram_offset_of(bank, addr),
                    width == 2 ? wram_offset_of(bank, (uint16_t)(addr + 1)) : -1);
}

// For a store known by its work-RAM offset instead of a bus address. The offset is turned back
// into $7E or $7F, so 0x1C000 is logged as 7F:C000. It goes to the address log alone, not to an
// open scope.
void wlog_addr_note_direct(uint32_t offset, uint8_t value, const char *via) {
  if (s_wlog_addr_enabled < 0) {
    wlog_addr_configure();
    update_wlog_gate();
  }
  if (s_wlog_addr_enabled <= 0) return;
  offset &= 0x1FFFF;
  wlog_addr_write(offset < 0x10000 ? 0x7E : 0x7F, (uint16_t)offset, value, 1, via,
                  (int32_t)offset, -1);
}

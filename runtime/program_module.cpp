// Program modules and their registry, the title's RtlGameInfo, and the machine's bring-up.
#include "runtime/program_module.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sha256.h"
#include "runtime/apu_pacing.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/rtl_io.h"
#include "runtime/tier2_capture.h"
#include "runtime/watchdog.h"
#include "snes/apu.h"
#include "snes/audio_trace.h"
#include "snes/cart.h"
#include "snes/cpu.h"
#include "snes/dma.h"
#include "snes/msu1.h"
#include "snes/sa1.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"


// Keeps a table of generated program modules, matches one against the loaded ROM by SHA-256, and
// builds the emulated machine. Modules and the title's table have to be registered before
// SnesInit, which looks both up while it runs. SnesInit replaces the old machine, installs the
// hooks, loads the ROM, then selects a module's dispatch table or falls back to the interpreter.
// The choice stays in s_active for the next bring-up, and the beam probes at the end work from the
// clocks that SnesInit lined up.
SnesCpu *g_snes_cpu = nullptr;
const RtlGameInfo *g_rtl_game_info = nullptr;

// Holds the callers' pointers, not copies, so a registered module and its id string must stay
// alive as long as the registry is used.
static const SnesProgramModule *s_modules[kProgramModuleMax];
static int s_module_count = 0;
// Null means no module is selected; choose_program_for_rom then looks for "main".
static const SnesProgramModule *s_active = nullptr;
static const SnesProgramModule *s_left_out = nullptr;  // by the last SnesInit's ROM

// Returns 1 when the module was added and 0 when it was refused; a refusal leaves the table as it
// was.
int snes_program_module_register(const SnesProgramModule *module) {
  if (!module || !module->id || !module->id[0]) {
    fprintf(stderr, "[program-module] refusing a module with no id\n");
    return 0;
  }
  // Runs before the capacity test, so a repeated id is reported as a duplicate even when the table
  // is full.
  for (int i = 0; i < s_module_count; ++i) {
    if (strcmp(s_modules[i]->id, module->id) == 0) {
      fprintf(stderr,
              "[program-module] duplicate module id '%s' -- two generated trees claim the same "
              "identity; the second is ignored\n",
              module->id);
      return 0;
    }
  }
  if (s_module_count >= kProgramModuleMax) {
    fprintf(stderr, "[program-module] registry full (%u); module '%s' dropped\n",
            (unsigned)kProgramModuleMax, module->id);
    return 0;
  }
  s_modules[s_module_count++] = module;
  return 1;
}

int snes_program_module_count() { return s_module_count; }

const SnesProgramModule *snes_program_module_at(int index) {
  return index >= 0 && index < s_module_count ? s_modules[index] : nullptr;
}

const SnesProgramModule *snes_program_module_find(const char *id) {
  if (!id)
    return nullptr;
  for (int i = 0; i < s_module_count; ++i)
    if (strcmp(s_modules[i]->id, id) == 0)
      return s_modules[i];
  return nullptr;
}

// The size test first: a module for another image size needs no digest.
static bool module_size_fits(const SnesProgramModule *module, size_t size) {
  return module->rom_size == 0 || module->rom_size == size;
}

// Hashes the whole image on each call; null arguments, an empty image or a wrong size give 0
// without hashing.
int snes_program_module_rom_matches(const SnesProgramModule *module, const uint8_t *rom, size_t size) {
  if (!module || !rom || size == 0 || !module_size_fits(module, size))
    return 0;
  uint8_t digest[32];
  sha256_compute(rom, size, digest);
  return memcmp(digest, module->rom_digest, 32) == 0 ? 1 : 0;
}

// Does not check the ROM; choose_program_for_rom does that before it calls this. Null installs an
// empty dispatch table with no guards.
void snes_program_module_select(const SnesProgramModule *module) {
  s_active = module;
  if (module)
    cpu_select_program(module->dispatch, module->dispatch_count, module->guards, module->guard_count);
  else
    cpu_select_program(nullptr, 0, nullptr, 0);
}

const SnesProgramModule *snes_program_module_active() { return s_active; }

int RtlRegisterGame(const RtlGameInfo *info) {
  g_rtl_game_info = info;
  // The conditional binds last, so this reads (info && coverage_default) ? 1 : 0, and a null table
  // turns the default off.
  tier2_capture_set_default_enabled(info && info->coverage_default ? 1 : 0);
  return msu1_init();
}

const char *rtl_game_title() {
  return g_rtl_game_info && g_rtl_game_info->title ? g_rtl_game_info->title : "unknown";
}

// Takes no arguments so that it can serve both as the atexit handler and as the capture checkpoint
// hook; the title is looked up at the time of the call.
void rtl_write_tier2_coverage_manifest() { Tier2CoverageWriteDefaultManifest(rtl_game_title()); }

static void enter_native_mode(SnesCpu *c) {
  if (!c)
    return;
  c->e = 0;
  // With e clear the stack pointer is a full 16 bits; it starts at the top of page 1. Clear m and
  // x then make the accumulator and index registers 16 bits wide, and i masks IRQs.
  c->S = 0x01FF;
  c->D = 0;
  c->i = 1;
  c->d = 0;
  c->x = 0;
  c->m = 0;
}

void SnesEnterNativeMode() { enter_native_mode(g_snes ? g_snes->cpuRegs : nullptr); }

// A loaded ROM drives the program module: the generated program runs only
// over the image it was generated from; any other image runs interpreted.
// digest is the image's SHA-256, already computed by the caller.
static void choose_program_for_rom(const uint8_t *image, size_t size, const uint8_t digest[32]) {
  s_left_out = nullptr;
  // A module selected earlier takes precedence over "main". With neither, the current dispatch
  // setup is left alone.
  const SnesProgramModule *m = s_active ? s_active : snes_program_module_find("main");
  if (!m)
    return;
  if (image && size > 0 && module_size_fits(m, size) && memcmp(digest, m->rom_digest, 32) == 0) {
    snes_program_module_select(m);
    return;
  }
  fprintf(stderr,
          "[program-module] ROM does not match module '%s' (SHA-256 differs); running "
          "interpreter-only\n",
          m->id);
  s_left_out = m;
  // With the selection cleared, the next bring-up starts again from "main".
  s_active = nullptr;
  cpu_select_interpreted_program();
}

const SnesProgramModule *snes_program_module_left_out() { return s_left_out; }

// The B bus reaches the APU ports through the same pacing as the CPU's own
// port accesses.
static const SnesApuPortHooks kApuPortHooks = {rtl_sync_apu_to_cpu_locked, rtl_apu_port_observers_read,
                                               RtlApuWrite};

// The SA-1's instructions count as processor 1 in tier-2 capture; the chip
// calls this only while capture is on (the hook's gate).
static void sa1_capture_instruction(uint32_t pc24, uint8_t mx, uint8_t emulation, uint32_t cycles) {
  if (g_tier2_capture_active) tier2_capture_cpu_instruction(1, pc24, mx, emulation, cycles);
}

Snes *SnesInit(const uint8_t *rom, size_t size) {
  static bool s_atexit_registered = false;
  // A second bring-up (tests, content variants) replaces the machine.
  if (g_snes) {
    // The old machine goes first; the globals that point into it are set again below.
    snes_free(g_snes);
    g_snes = nullptr;
  }
  s_left_out = nullptr;
  g_snes = snes_init(g_ram);
  if (!g_snes)
    return nullptr;
  snes_set_master_clock_charge_hook(rtl_snes_charge_master_cycles);
  snes_set_wram_write_log_hook(wlog_addr_note_direct);
  snes_set_apu_port_hooks(&kApuPortHooks);
  cpu_state_init(&g_cpu, g_ram);
  // Hands over the address of the counter, so the cart can follow the clock as it moves. The cart
  // belongs to the new machine, so this is repeated at each bring-up.
  cart_set_master_clock_source(g_snes->cart, &g_cpu.block_master_clock);
  snes_set_open_bus_cell(&g_cpu.open_bus);
  g_snes_cpu = g_snes->cpuRegs;
  g_dma = g_snes->dma;
  g_ppu = g_snes->ppu;
  audio_trace_set_beam_probe(snes_beam_probe_for_audio_trace);
  audio_trace_set_spc_beam_probe(snes_spc_beam_probe_for_audio_trace);
  sa1_set_instruction_hook(sa1_capture_instruction, &g_tier2_capture_active);

  if (size > 0) {
    if (!rom || !snes_loadRom(g_snes, rom, size))
      return nullptr;
    Cart *cart = g_snes->cart;
    g_rom = cart->rom;
    tier2_capture_set_entry_probe(cpu_dispatch_entry_reason);
    tier2_capture_set_checkpoint_hook(rtl_write_tier2_coverage_manifest);
    // The static flag keeps repeated bring-ups from queuing the exit handler again, which would
    // write the manifest once for each of them.
    if (!s_atexit_registered) {
      atexit(rtl_write_tier2_coverage_manifest);
      s_atexit_registered = true;
    }
    Tier2CoverageReset();
    uint8_t digest[32];
    // Hashes the image held by the cart, not the caller's buffer. The one digest serves both the
    // module match and the capture identity.
    sha256_compute(cart->rom, cart->romLoadedSize, digest);
    // Two hex digits for each of 32 bytes, plus the terminator.
    char hex[65];
    rom_digest_hex(digest, hex);
    choose_program_for_rom(cart->rom, cart->romLoadedSize, digest);
    // Looked up again because choose_program_for_rom may have changed s_active: it is null after a
    // mismatch, and the identity then comes from "main" if that is registered.
    const SnesProgramModule *m = s_active ? s_active : snes_program_module_find("main");
    const char *board = cart_type_name(cart->type);
    if (m) {
      tier2_capture_set_identity(hex, m->id, m->program_digest ? m->program_digest : "", board);
      tier2_capture_set_build_digest(m->generation_digest ? m->generation_digest : "");
    } else {
      tier2_capture_set_identity(hex, "main", "", board);
      tier2_capture_set_build_digest("");
    }
    // Runs once the ROM is loaded and the program chosen, but before the reset and before g_sram
    // is set below.
    if (g_rtl_game_info && g_rtl_game_info->init_hook)
      g_rtl_game_info->init_hook();
    snes_reset(g_snes, true);
    rtl_reset_host_pacing();
    // The beam probes add the difference between these two clocks to the machine's beam, so they
    // must start out equal.
    g_snes->masterClock = g_cpu.master_clock;
    // Has to follow snes_reset, so that these register values are the ones the guest starts with.
    enter_native_mode(g_snes->cpuRegs);
  } else {
    // Without a ROM there is no digest and no program choice, and s_active keeps its value.
    cart_load(g_snes->cart, kCartNone, nullptr, 0, 2048);
    g_rom = nullptr;
    if (g_rtl_game_info && g_rtl_game_info->init_hook)
      g_rtl_game_info->init_hook();
    ppu_reset(g_snes->ppu);
    dma_reset(g_snes->dma);
  }
  g_sram = g_snes->cart->sram;
  g_sram_size = (int32_t)g_snes->cart->sramSize;
  return g_snes;
}

uint8_t *SnesRomPtr(uint32_t addr24) { return RomPtr(addr24); }

uint8_t *IndirPtrDB(uint16_t zp_offset, uint16_t offset) {
  // Reads a little-endian pointer. The index is widened before the 1 is added, so offset 0xFFFF
  // takes its high byte from 0x10000 instead of wrapping to 0.
  uint16_t word = (uint16_t)(g_ram[zp_offset] | g_ram[(uint32_t)zp_offset + 1] << 8);
  uint8_t db = g_snes && g_snes->cpuRegs ? g_snes->cpuRegs->DB : 0;
  // The sum is 32 bits wide, so a carry moves into the next bank: DB 0x7E, word 0xFFFF and offset
  // 1 give 0x7F0000.
  return GuestPtr(((uint32_t)db << 16) + word + offset);
}

// The beam at a master clock, from the machine's beam and clock: the beam
// runs 1364 clocks a line, 262 lines a frame.
static uint16_t beam_at_master(uint64_t master, uint16_t *line, uint16_t *clock) {
  if (!g_snes) {
    if (line)
      *line = 0;
    if (clock)
      *clock = 0;
    return 0;
  }
  const int64_t frame = (int64_t)kSnesClocksPerFrame;
  int64_t pos = ((int64_t)g_snes->beamLine * kSnesClocksPerLine + g_snes->beamClock +
                 (int64_t)(master - g_snes->masterClock)) % frame;
  if (pos < 0) pos += frame;
  const uint16_t x = (uint16_t)(pos % kSnesClocksPerLine);
  if (line)
    *line = (uint16_t)(pos / kSnesClocksPerLine);
  if (clock)
    *clock = x;
  return x;
}

uint16_t snes_beam_probe_for_audio_trace(uint16_t *line, uint16_t *clock) {
  return beam_at_master(g_snes ? g_cpu.master_clock : 0, line, clock);
}

uint16_t snes_spc_beam_probe_for_audio_trace(uint16_t *line, uint16_t *clock) {
  // Starts as the CPU's clock, which is what gets used when there is no APU.
  uint64_t master = g_cpu.master_clock;
  const Apu *apu = g_snes ? g_snes->apu : nullptr;
  if (apu) rtl_apu_master_for_cycle(apu, apu->apuCycle, &master);
  return beam_at_master(master, line, clock);
}

// Generated program modules and their registry, the title's callback table
// (RtlGameInfo), and the machine's bring-up around work RAM and the ROM.
#pragma once

#include "snes/bus_globals.h"

#include <cstddef>
#include <cstdint>

#include "runtime/recomp_hw.h"

struct Snes;
struct SnesCpu;
struct RtlStateStream;

struct SnesProgramModule {
  const char *id;           // registry key ("main" for this program)
  const char *second_text;  // a second name; empty here
  const DispatchEntry *dispatch;
  uint32_t dispatch_count;
  const RamRoutineGuard *guards;
  uint32_t guard_count;
  uint32_t rom_size;          // expected ROM image size; 0 = any
  uint8_t rom_digest[32];     // SHA-256 of the ROM the program was generated from
  const char *program_digest;     // 64 lower-case hex characters
  const char *generation_digest;  // 64 lower-case hex characters
};

constexpr int kProgramModuleMax = 16;

int snes_program_module_register(const SnesProgramModule *module);
int snes_program_module_count();
const SnesProgramModule *snes_program_module_at(int index);
const SnesProgramModule *snes_program_module_find(const char *id);
int snes_program_module_rom_matches(const SnesProgramModule *module, const uint8_t *rom, size_t size);
void snes_program_module_select(const SnesProgramModule *module);
const SnesProgramModule *snes_program_module_active();
// The module the last SnesInit left out because its ROM is not the one the
// module was generated from (SnesInit said so in one line on standard
// error, and the ROM runs interpreter-only); null when it selected one, had
// none, or loaded no ROM.
const SnesProgramModule *snes_program_module_left_out();

// The title's callback table: twenty pointer-sized slots; a null function
// slot is skipped by its caller.
struct RtlGameInfo {
  const char *title;
  void (*init_hook)();
  void (*run_frame)();
  void (*draw_ppu_frame)();
  const void *reserved;
  const char *save_prefix;
  void (*save_extra)(RtlStateStream *stream);
  void (*load_extra)(RtlStateStream *stream, uint32_t version);
  void (*after_load)(uint32_t version);
  void (*session_reset)();
  void (*after_reset)();
  uint32_t coverage_default;      // these two share one slot
  uint32_t min_snapshot_version;
  size_t (*rollback_extra_size)();
  size_t (*rollback_extra_save)(uint8_t *dst, size_t capacity);
  int (*rollback_extra_load)(const uint8_t *data, size_t length);
  const uint8_t *(*snapshot_identity)();  // 32-byte identity or null
  bool (*load_accept)(const uint8_t *payload, size_t length, int flag);
  // File operations pass the path (buffer null); memory operations pass the
  // buffer and its length (path null).
  bool (*save_load_precheck)(const char *path, const uint8_t *buffer, size_t length);
  bool (*input_filter)(uint32_t *input);
  void (*end_of_frame)();
};
static_assert(sizeof(RtlGameInfo) == 20 * sizeof(void *), "RtlGameInfo has twenty slots");

extern const RtlGameInfo *g_rtl_game_info;

// Registers the title's table; returns what MSU-1 initialisation returned.
int RtlRegisterGame(const RtlGameInfo *info);
const char *rtl_game_title();

// Machine globals published by SnesInit (g_snes, g_ppu and g_dma are in
// snes/bus_globals.h).
extern SnesCpu *g_snes_cpu;

// Builds the machine around g_ram, loads the ROM (size > 0), fixes the
// coverage identity and resets. Null when a ROM was given and did not load.
Snes *SnesInit(const uint8_t *rom, size_t size);
void SnesEnterNativeMode();
uint8_t *SnesRomPtr(uint32_t addr24);
uint8_t *IndirPtrDB(uint16_t zp_offset, uint16_t offset);
// The beam where an APU port access was made: a CPU access at the CPU's
// master clock, the sound unit's own (the second probe) at the clock its
// deferred run stands for, both counted from where the machine's beam
// stands now.
uint16_t snes_beam_probe_for_audio_trace(uint16_t *line, uint16_t *clock);
uint16_t snes_spc_beam_probe_for_audio_trace(uint16_t *line, uint16_t *clock);
void rtl_write_tier2_coverage_manifest();

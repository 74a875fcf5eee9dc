// Tier-2 coverage capture: records where native code was not enough (tier
// fallbacks, call gaps, work-RAM routines, interpreter cost per address).
// Off unless a setting turns it on; while off every entry point returns at
// once. The setting comes, by precedence, from the launch option, the
// environment, the journal variable, the configuration, and finally the mod
// selection or the title's default.
//
// Two files per identity: a JSON-lines journal appended when a new fallback
// or a new outcome of one is seen, and a manifest rewritten atomically every
// 5 seconds, on an identity change and at shut-down.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

extern int g_tier2_capture_active;

// One distinct (site, target, flags byte, site kind).
struct Tier2Discovery {
  uint32_t site_pc;
  uint32_t target_pc;
  uint8_t flags;  // bit 0 X, bit 1 M, bit 2 E
  uint8_t site_kind;
  uint64_t completed_hits;
  uint64_t observed_hits;
  uint64_t yielded_hits;
  uint64_t pending_hits;
  uint64_t sequence;
  uint32_t row_mask;  // bit 0 discovery row written, bit outcome+1 that outcome's row
  const char *fallback_reason;
  uint64_t bail_hits;
  int32_t first_frame;
  int32_t last_frame;
};

struct RamRoutineNote {
  uint32_t entry_pc;
  uint32_t first_caller;
  uint8_t flags;
  uint8_t nondeterministic;
  uint16_t likely_len;
  uint32_t hash;
  uint64_t hits;
  int32_t first_frame;
  uint8_t snapshot[512];
};

struct Tier2Cost {
  uint32_t pc;
  uint8_t mx;
  uint8_t emulation;
  uint8_t valid;
  uint8_t processor;  // 0 main CPU, 1 SA-1
  uint64_t instructions;
  uint64_t cycles;
};

constexpr uint32_t kTier2MaxRecords = 65536;
constexpr uint32_t kTier2LookupSlots = 131072;
constexpr uint32_t kTier2CostSlots = 131072;
constexpr int kTier2RamRoutineMax = 64;

// What capture has recorded so far: the discoveries (records[0..count),
// with their lookup slots), what did not fit, and the work-RAM routines seen.
struct Tier2Tables {
  Tier2Discovery *records = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;
  uint32_t *lookup = nullptr;
  uint64_t overflow = 0;
  uint64_t journal_failures = 0;
  RamRoutineNote ram_routines[kTier2RamRoutineMax];
  int ram_routine_count = 0;
  uint64_t ram_routine_overflow = 0;
};
const Tier2Tables &tier2_capture_tables();

// Site kinds and outcomes.
enum : uint8_t {
  kTier2KindIndirectDispatch = 0,
  kTier2KindIndirectGoto = 1,
  kTier2KindBankMiss = 2,
  kTier2KindCallGap = 3,
  kTier2KindGotoGap = 4,
};
enum : int {
  kTier2OutcomeBail = 0,
  kTier2OutcomeCompleted = 1,
  kTier2OutcomeObserved = 2,
  kTier2OutcomeYielded = 3,
};

// Settings (each re-resolves at once).
void tier2_capture_configure(int exposed, int configured, int launch);
void tier2_capture_set_selection(int selected);
void tier2_capture_set_default_enabled(int enabled);
// Where the mod selection is asked at every resolve: -1 no setting, 0 or 1.
// Null (nobody registered) also means no setting.
typedef int (*Tier2SelectionSource)();
void tier2_capture_set_selection_source(Tier2SelectionSource source);
int tier2_capture_exposed();
int tier2_capture_enabled();
const char *tier2_capture_setting_source();
int tier2_capture_has_identity();
int tier2_capture_journal_failed();
uint64_t tier2_capture_dropped_costs();
uint64_t tier2_capture_next_sequence();

// Hooks installed at machine bring-up.
typedef void (*Tier2CheckpointHook)();
typedef const char *(*Tier2EntryProbe)(uint32_t target24, int variant_index);
void tier2_capture_set_checkpoint_hook(Tier2CheckpointHook hook);
void tier2_capture_set_entry_probe(Tier2EntryProbe probe);
const char *tier2_capture_entry_reason(uint32_t target24, uint8_t flags);

// Identity of the run (stored sanitised).
void tier2_capture_set_identity(const char *rom_sha256, const char *module_id,
                                const char *program_digest, const char *mapper);
void tier2_capture_set_build_digest(const char *generation_digest);
const char *tier2_capture_rom_identity();
const char *tier2_capture_module_identity();
const char *tier2_capture_program_identity();
const char *tier2_capture_build_identity();
const char *tier2_capture_mapper_identity();
const char *tier2_capture_executable_digest();
const char *tier2_capture_id();

// Files. The path queries make the paths on first use ("" when that failed).
const char *tier2_capture_manifest_path(const char *title);
const char *tier2_capture_journal_path(const char *title);
void tier2_capture_write_header(std::string *out, const char *title, int journal);
FILE *tier2_capture_journal(const char *title);
void tier2_capture_flush();
void tier2_capture_close();
int Tier2CoverageWriteManifest(const char *path, const char *title);
int Tier2CoverageWriteDefaultManifest(const char *title);
// A manifest of the instruction costs alone, and one hand-made journal row
// (hit sign: positive observed, zero bail, negative pending). 1 when written.
int tier2_capture_write_cost_checkpoint(const char *title);
int tier2_capture_append_discovery(const char *title, uint32_t site24, uint32_t target24,
                                   const char *variant, const char *site_kind, int hit_sign,
                                   int32_t frame);

// Per-frame tick, reset before a new identity, report section, and the
// shut-down that writes the last manifest, closes the journal and frees the
// tables (later writes do nothing until the next reset).
void Tier2CoverageTick();
void Tier2CoverageReset();
void Tier2CoverageDumpJson(FILE *f);
void Tier2CoverageShutdown();

// Tests: the wall clock of the tick (null: the system's).
void tier2_capture_set_clock(time_t (*clock)());

// Recording (no effect while capture is off).
int tier2_discover(uint32_t site24, uint32_t target24, uint8_t flags, uint8_t site_kind, int mode);
void tier2_record(uint32_t site24, uint32_t target24, uint8_t flags, uint8_t site_kind, int outcome);
void ram_routine_note(uint32_t target24, uint32_t site24, uint8_t flags);
void tier2_capture_instruction(uint32_t pc24, uint8_t mx, uint8_t emulation, uint32_t cycles);
void tier2_capture_cpu_instruction(int processor, uint32_t pc24, uint8_t mx, uint8_t emulation,
                                   uint32_t cycles);
// The cost entry of (processor, pc, mx, emulation), or null.
const Tier2Cost *tier2_capture_cost(int processor, uint32_t pc24, uint8_t mx, uint8_t emulation);
// Record count, completed hits and bail hits over all records (each optional).
void interp_tier2_stats(uint32_t *count, uint64_t *completed, uint64_t *bail);

#include "runtime/tier2_capture.h"

#include <cctype>
#include <cstring>

#include "platform/env_switches.h"
#include "platform/platform.h"

int g_tier2_capture_active = 0;

static int s_exposed = 0;
static int s_config = -1;
static int s_launch = -1;
static int s_selection = 0;
static int s_default_enabled = 0;
static const char *s_source = "default";
static int s_initialized = 0;
static int s_journal_failed = 0;
static uint64_t s_sequence = 0;
static uint64_t s_dropped_costs = 0;
static bool s_unrecorded_noted = false;

static char s_rom[65];
static char s_module[128] = "main";
static char s_program[65];
static char s_build[65];
static char s_mapper[32] = "unknown";

static Tier2CheckpointHook s_checkpoint_hook = nullptr;
static Tier2EntryProbe s_entry_probe = nullptr;

// Characters below a space, double quotes and backslashes become '_', so the
// texts can be written into JSON as they are.
static void store_sanitised(char *dst, size_t cap, const char *src) {
  size_t n = 0;
  if (src)
    for (; src[n] && n + 1 < cap; ++n) {
      unsigned char c = (unsigned char)src[n];
      dst[n] = (c < 0x20 || c == '"' || c == '\\') ? '_' : (char)c;
    }
  dst[n] = 0;
}

// Environment override: 1 on, 0 off, -1 none.
static int env_override() {
  const EnvSwitchId names[2] = {kEnvTier2Capture, kEnvTier2};
  for (EnvSwitchId name : names) {
    const char *v = env_switch_text(name);
    if (!v || !v[0])
      continue;
    size_t len = strlen(v);
    if (len > 7)
      return -1;
    bool on;
    if (ParseBool(v, &on))
      return on ? 1 : 0;
    char low[8];
    for (size_t i = 0; i <= len; ++i)
      low[i] = (char)tolower((unsigned char)v[i]);
    fprintf(stderr, "[coverage] invalid boolean '%s'; override ignored\n", low);
    return -1;
  }
  return -1;
}

static void resolve() {
  int on;
  const char *source;
  if (s_config >= 0) {
    on = s_config ? 1 : 0;
    source = "config";
  } else {
    on = (s_selection || s_default_enabled) ? 1 : 0;
    source = s_selection ? "mod" : "default";
  }
  int ov = env_override();
  if (ov >= 0) {
    on = ov;
    source = "environment";
  } else {
    const char *j = env_switch_text(kEnvTier2Journal);
    if (j && j[0] && strcmp(j, "0") != 0) {
      on = 1;
      source = "journal environment";
    }
  }
  if (s_launch >= 0) {
    on = s_launch ? 1 : 0;
    source = "launch";
  }
  if (g_tier2_capture_active && !on && s_checkpoint_hook)
    s_checkpoint_hook();
  if (on && !s_unrecorded_noted) {
    // The recorder itself (journal, manifest, discovery and cost tables) is
    // not part of this build: say so once rather than pretend to capture.
    fprintf(stderr, "[coverage] capture requested (%s) but this build does not record coverage\n",
            source);
    s_unrecorded_noted = true;
  }
  g_tier2_capture_active = on;
  s_source = source;
  s_initialized = 1;
}

void tier2_capture_configure(int exposed, int configured, int launch) {
  s_exposed = exposed ? 1 : 0;
  s_config = configured < 0 ? -1 : (configured ? 1 : 0);
  s_launch = launch < 0 ? -1 : (launch ? 1 : 0);
  resolve();
}

void tier2_capture_set_selection(int selected) {
  s_selection = selected ? 1 : 0;
  resolve();
}

void tier2_capture_set_default_enabled(int enabled) {
  s_default_enabled = enabled ? 1 : 0;
  resolve();
}

int tier2_capture_exposed() { return s_exposed; }

int tier2_capture_enabled() {
  if (!s_initialized)
    resolve();
  return g_tier2_capture_active;
}

const char *tier2_capture_setting_source() {
  if (!s_initialized)
    resolve();
  return s_source;
}

int tier2_capture_has_identity() { return s_rom[0] != 0; }
int tier2_capture_journal_failed() { return s_journal_failed; }
uint64_t tier2_capture_dropped_costs() { return s_dropped_costs; }
uint64_t tier2_capture_next_sequence() { return ++s_sequence; }

void tier2_capture_set_checkpoint_hook(Tier2CheckpointHook hook) { s_checkpoint_hook = hook; }
void tier2_capture_set_entry_probe(Tier2EntryProbe probe) { s_entry_probe = probe; }

const char *tier2_capture_entry_reason(uint32_t target24, uint8_t flags) {
  if (!s_entry_probe)
    return "exact_entry_unavailable";
  return s_entry_probe(target24, flags & 3);
}

void tier2_capture_set_identity(const char *rom_sha256, const char *module_id,
                                const char *program_digest, const char *mapper) {
  store_sanitised(s_rom, sizeof(s_rom), rom_sha256);
  store_sanitised(s_module, sizeof(s_module), module_id && module_id[0] ? module_id : "main");
  store_sanitised(s_program, sizeof(s_program), program_digest);
  store_sanitised(s_mapper, sizeof(s_mapper), mapper && mapper[0] ? mapper : "unknown");
}

void tier2_capture_set_build_digest(const char *generation_digest) {
  store_sanitised(s_build, sizeof(s_build), generation_digest);
}

const char *tier2_capture_rom_identity() { return s_rom; }
const char *tier2_capture_module_identity() { return s_module; }
const char *tier2_capture_program_identity() { return s_program; }
const char *tier2_capture_build_identity() { return s_build; }
const char *tier2_capture_mapper_identity() { return s_mapper; }

void Tier2CoverageTick() {}
void Tier2CoverageReset() { s_sequence = 0; }

void Tier2CoverageDumpJson(FILE *f) {
  if (!f)
    return;
  fprintf(f, "  \"tier2_coverage\": {\"enabled\":%s,\"source\":\"%s\",\"records\":0},\n",
          tier2_capture_enabled() ? "true" : "false", tier2_capture_setting_source());
}

int Tier2CoverageWriteDefaultManifest(const char *) { return 0; }

int tier2_discover(uint32_t, uint32_t, uint8_t, uint8_t, int) { return -1; }
void tier2_record(uint32_t, uint32_t, uint8_t, uint8_t, int) {}
void ram_routine_note(uint32_t, uint32_t, uint8_t) {}
void tier2_capture_instruction(uint32_t, uint8_t, uint8_t, uint32_t) {}
void tier2_capture_cpu_instruction(int, uint32_t, uint8_t, uint8_t, uint32_t) {}

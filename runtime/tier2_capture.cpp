// Tier-2 coverage capture: records where native code was not enough (fallbacks, gaps, cost).
//
// Sections, in file order: Identity; Paths; JSON pieces; Journal; Manifest;
// Tick, reset, shut-down; Recording.
#include "runtime/tier2_capture.h"

#include <sys/stat.h>

#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/env_switches.h"
#include "platform/platform.h"
#include "platform/sha256.h"
#include "runtime/interp_tier.h"
#include "runtime/program_module.h"
#include "snes/bus_globals.h"

// Records which guest jumps, calls and RAM routines went through the recorders below, with hit
// counts per outcome and the cost of each interpreted instruction address. resolve() derives this
// flag from the settings, and the recorders return at once while it is 0. The first hit of each
// outcome of a tuple goes out as a journal line, while the full counts stay in memory until a
// manifest replaces the previous one on disk. Both files get their paths once per identity from
// make_paths(), so the identity should be set before recording starts. Tick, reset and shut-down
// decide when files are flushed, written and closed.
int g_tier2_capture_active = 0;

// The tables this module records into; only their reset and the recorders
// below write them.
static Tier2Tables s_t;

// The reference stays good, but the records and lookup blocks behind it do not: growth may move
// the records, and a reset frees both. Callers should not keep pointers into them across a
// recorder call.
const Tier2Tables &tier2_capture_tables() { return s_t; }

static int s_exposed = 0;
// Here and in s_launch, -1 means the setting was not given, so the next weaker source decides;
// otherwise the value is 0 or 1.
static int s_config = -1;
static int s_launch = -1;
static int s_selection = 0;
static int s_default_enabled = 0;
static const char *s_source = "default";
static int s_initialized = 0;
// Stays set after a failed open, flush or close, and blocks further journal output until
// make_paths() builds a new pair of paths.
static int s_journal_failed = 0;
// One counter for journal rows and manifests, so their numbers show the order in which they were
// produced across both files.
static uint64_t s_sequence = 0;
static uint64_t s_dropped_costs = 0;
static Tier2SelectionSource s_selection_source = nullptr;

// 65 bytes hold the 64 hex digits of a SHA-256 and the terminator. An empty s_rom means that no
// identity has been set.
static char s_rom[65];
static char s_module[128] = "main";
static char s_program[65];
static char s_build[65];
static char s_mapper[32] = "unknown";
static char s_executable_digest[65];

static char s_capture_id[160];
static char s_manifest[1024];
static char s_journal_path[1024];
static int s_paths_ready = 0;
// Set when the paths were made while capture was off, which skips creating the directories and
// hashing the executable. resolve() uses it to discard such paths when capture turns on.
static int s_paths_disabled = 0;
// Set when the previous explicit manifest could not be archived; the next make_paths() then adds
// the capture id to the file name, so the old file is not overwritten.
static int s_preserve_explicit = 0;
// Part of the capture id, so two captures begun by one process within the same second still get
// different names.
static uint32_t s_session = 0;
static FILE *s_journal = nullptr;
static int s_close_registered = 0;
static int s_checkpoint_failed = 0;  // reported; quiet until one succeeds
static int s_checkpoint_refused = 0; // the path names no file of ours; said once
static int s_finished = 0;           // shut down: no more files until a reset

// Hash table of kTier2CostSlots entries, allocated at the first recorded instruction. A new
// identity or the shut-down frees it; Tier2CoverageReset() leaves it alone.
static Tier2Cost *s_costs = nullptr;
static uint32_t s_run_core_steps = 0;

// The tick's remembered times, shared with the run core's rule.
static time_t (*s_clock)() = nullptr;
static time_t s_last_flush_second = (time_t)-1;
static time_t s_checkpoint_time = 0;
static int s_tick_started = 0;

static Tier2CheckpointHook s_checkpoint_hook = nullptr;
static Tier2EntryProbe s_entry_probe = nullptr;

// Characters below a space, double quotes and backslashes become '_', so the
// texts can be written into JSON as they are.
static void store_sanitised(char *dst, size_t cap, const char *src) {
  // Copies at most cap - 1 characters and always terminates, so cap must be at least 1. A null src
  // gives an empty text. With cap 4, the text ab"cd becomes ab_.
  size_t n = 0;
  if (src)
    for (; src[n] && n + 1 < cap; ++n) {
      unsigned char c = (unsigned char)src[n];
      dst[n] = (c < 0x20 || c == '"' || c == '\\') ? '_' : (char)c;
    }
  dst[n] = 0;
}

static const char *env_text(EnvSwitchId id) {
  const char *v = env_switch_text(id);
  // An empty variable counts as unset, so callers need only test for null.
  return v && v[0] ? v : nullptr;
}

// Environment override: 1 on, 0 off, -1 none.
static int env_override() {
  // The first name that is set decides alone: the second is looked at only when the first is
  // unset, even if the first holds an invalid value.
  const EnvSwitchId names[2] = {kEnvTier2Capture, kEnvTier2};
  for (EnvSwitchId name : names) {
    const char *v = env_text(name);
    if (!v)
      continue;
    size_t len = strlen(v);
    // The limit keeps the copy below within its 8 bytes: 7 characters plus the terminator, which
    // the loop copies too because it runs up to and including len.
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

static int journal_env_names_file() {
  const char *j = env_text(kEnvTier2Journal);
  // The value "0" names no file; it neither turns capture on in resolve() nor replaces the journal
  // path derived from the manifest.
  return j && strcmp(j, "0") != 0;
}

static void forget_paths() {
  s_paths_ready = 0;
  s_paths_disabled = 0;
  s_capture_id[0] = 0;
  s_manifest[0] = 0;
  s_journal_path[0] = 0;
}

// Works out the flag from the weakest source to the strongest: built-in default, mod selection,
// config, environment, launch option. Each later step overwrites both the value and its source
// name. For example, config 0 with the environment at 1 gives on with source "environment", and a
// launch value of 0 then turns it off again. A journal variable that names a file turns capture on
// only when no valid boolean override exists.
static void resolve() {
  if (s_selection_source) {
    int v = s_selection_source();
    // A negative answer means the source has no opinion, and the last known selection stays.
    if (v >= 0)
      s_selection = v ? 1 : 0;
  }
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
  } else if (journal_env_names_file()) {
    on = 1;
    source = "journal environment";
  }
  if (s_launch >= 0) {
    on = s_launch ? 1 : 0;
    source = "launch";
  }
  // Runs while the flag is still 1, because the manifest and cost checkpoint writers do nothing
  // once it is 0. The flush then pushes out the rows still held in the stream buffer.
  if (g_tier2_capture_active && !on) {
    if (s_checkpoint_hook)
      s_checkpoint_hook();
    tier2_capture_flush();
  }
  // Paths made while off never created the directory: make them again.
  if (on && s_paths_ready && s_paths_disabled)
    forget_paths();
  g_tier2_capture_active = on;
  s_source = source;
  s_initialized = 1;
}

// For the configured and launch values, negative means not given and any other value is reduced to
// 0 or 1. The setting takes effect before the call returns.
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

void tier2_capture_set_selection_source(Tier2SelectionSource source) {
  s_selection_source = source;
  resolve();
}

int tier2_capture_exposed() { return s_exposed; }

int tier2_capture_enabled() {
  // The settings are resolved at the first query if no setter has run before, so the environment
  // counts even in a run that configures nothing.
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
// Counts before returning, so the first number handed out is 1 and a header written before any
// event shows 0.
uint64_t tier2_capture_next_sequence() { return ++s_sequence; }

void tier2_capture_set_checkpoint_hook(Tier2CheckpointHook hook) { s_checkpoint_hook = hook; }
void tier2_capture_set_entry_probe(Tier2EntryProbe probe) { s_entry_probe = probe; }

// Asks the probe why no native entry fits, with only the two width bits of the flags; the
// emulation bit is dropped. Without a probe, or when it has no answer, a fixed reason is given, so
// the result is never null.
const char *tier2_capture_entry_reason(uint32_t target24, uint8_t flags) {
  if (!s_entry_probe)
    return "exact_entry_unavailable";
  const char *r = s_entry_probe(target24, flags & 3);
  return r ? r : "exact_entry_unavailable";
}

// ---- Identity ----

void tier2_capture_set_identity(const char *rom_sha256, const char *module_id,
                                const char *program_digest, const char *mapper) {
  // The journal is closed before the paths are forgotten, so that later rows open a new file
  // instead of going on in the one that belongs to the old identity.
  tier2_capture_close();
  // An explicitly named manifest would be overwritten by the new identity:
  // keep the previous one under the old capture id.
  const char *explicit_manifest = env_text(kEnvTier2Manifest);
  struct stat st;
  // This needs the old s_manifest and s_capture_id, so it must come before forget_paths(). lstat
  // does not follow links, so only a regular file is moved. An explicit path run.json with capture
  // id T_100_p7_s1 is archived as run.json.T_100_p7_s1.previous.json.
  if (s_rom[0] && s_paths_ready && s_manifest[0] && explicit_manifest && lstat(s_manifest, &st) == 0 &&
      S_ISREG(st.st_mode)) {
    char archived[1200];
    int n = snprintf(archived, sizeof archived, "%s.%s.previous.json", s_manifest, s_capture_id);
    if (n <= 0 || (size_t)n >= sizeof archived || !platform_rename(s_manifest, archived)) {
      fprintf(stderr, "[coverage] could not archive prior checkpoint: %s\n", s_manifest);
      s_preserve_explicit = 1;
    }
  }
  forget_paths();
  // Costs belong to one identity and start again from nothing. The discovery tables are not
  // touched here; Tier2CoverageReset() empties them.
  free(s_costs);
  s_costs = nullptr;
  s_dropped_costs = 0;
  s_finished = 0;
  // A null ROM digest stores an empty text, which leaves the module without an identity: tick,
  // reset and shut-down then write no manifest.
  store_sanitised(s_rom, sizeof(s_rom), rom_sha256);
  store_sanitised(s_module, sizeof(s_module), module_id ? module_id : "main");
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
const char *tier2_capture_executable_digest() { return s_executable_digest; }
const char *tier2_capture_id() { return s_capture_id; }

// ---- Paths ----

static void compute_executable_digest() {
  std::string exe = platform_exe_path();
  if (exe.empty() || exe.size() > 1023)
    return;
  std::vector<uint8_t> bytes;
  if (!platform_read_file(exe, &bytes, 0x10000000) || bytes.empty())
    return;
  uint8_t digest[32];
  sha256_compute(bytes.data(), bytes.size(), digest);
  rom_digest_hex(digest, s_executable_digest);
}

static bool make_paths(const char *title) {
  // One attempt per identity: later calls return the first outcome and ignore their title, so
  // journal and manifest keep the same capture id. A failed attempt is not repeated until
  // forget_paths() runs.
  if (s_paths_ready)
    return s_manifest[0] != 0;
  s_paths_ready = 1;
  s_paths_disabled = g_tier2_capture_active ? 0 : 1;
  if (g_tier2_capture_active && !s_executable_digest[0])
    compute_executable_digest();
  s_journal_failed = 0;
  s_checkpoint_failed = 0;
  s_checkpoint_refused = 0;

  // The title names a directory and starts the file name: letters, digits
  // and '-' only, so it can only be one plain path component.
  char safe[80];
  size_t n = 0;
  if (title)
    for (; title[n] && n < 79; ++n) {
      unsigned char c = (unsigned char)title[n];
      // The range test keeps bytes from 0x80 up out even if the locale counts them as letters.
      // "Foo Bar" becomes "Foo_Bar".
      safe[n] = (isalnum(c) && c < 0x80) || c == '-' ? (char)c : '_';
    }
  safe[n] = 0;
  if (!n)
    snprintf(safe, sizeof safe, "unknown");
  ++s_session;
  // Title, time, process id and session number, for example Foo_Bar_1000_p42_s1. The parts keep
  // runs of the same title apart when they share a directory.
  snprintf(s_capture_id, sizeof s_capture_id, "%s_%lld_p%ld_s%u", safe,
           (long long)(s_clock ? s_clock() : time(nullptr)), platform_process_id(), s_session);

  bool ok = platform_path_component_ok(safe) && platform_path_component_ok(s_capture_id);
  const char *explicit_manifest = env_text(kEnvTier2Manifest);
  int len;
  // Without an explicit manifest the file goes into a folder per title, under the coverage
  // directory or else under tarvex-coverage in the local data folder or the current directory.
  // Each snprintf result is checked against its buffer, because a cut-off path would name a
  // different file.
  if (ok && !explicit_manifest) {
    char dir[1024];
    const char *cov = env_text(kEnvCoverageDir);
    if (cov) {
      len = snprintf(dir, sizeof dir, "%s", cov);
    } else {
      const char *base = env_text(kEnvLocalAppData);
      len = snprintf(dir, sizeof dir, "%s/tarvex-coverage", base ? base : ".");
    }
    ok = len > 0 && (size_t)len < sizeof dir;
    char title_dir[1024];
    if (ok) {
      len = snprintf(title_dir, sizeof title_dir, "%s/%s", dir, safe);
      ok = len > 0 && (size_t)len < sizeof title_dir;
    }
    // Directories are created only while capture is on, so a path query with capture off leaves
    // the disk unchanged.
    if (ok && g_tier2_capture_active)
      ok = platform_make_dir(dir) && platform_make_dir(title_dir);
    if (ok) {
      len = snprintf(s_manifest, sizeof s_manifest, "%s/%s.json", title_dir, s_capture_id);
      ok = len > 0 && (size_t)len < sizeof s_manifest;
    }
  } else if (ok) {
    // An explicit path is used as given and its directory is not created here. The preserve mark
    // holds for one set of paths and is cleared right after.
    if (s_preserve_explicit)
      len = snprintf(s_manifest, sizeof s_manifest, "%s.%s.json", explicit_manifest, s_capture_id);
    else
      len = snprintf(s_manifest, sizeof s_manifest, "%s", explicit_manifest);
    ok = len > 0 && (size_t)len < sizeof s_manifest;
    s_preserve_explicit = 0;
  }
  if (ok) {
    if (journal_env_names_file()) {
      len = snprintf(s_journal_path, sizeof s_journal_path, "%s", env_text(kEnvTier2Journal));
    } else {
      size_t m = strlen(s_manifest);
      // The journal lies beside the manifest under the same stem: out/run.json gives
      // out/run.jsonl, and a name without that ending just gets .jsonl added.
      if (m >= 5 && strcmp(s_manifest + m - 5, ".json") == 0)
        m -= 5;
      len = snprintf(s_journal_path, sizeof s_journal_path, "%.*s.jsonl", (int)m, s_manifest);
    }
    ok = len > 0 && (size_t)len < sizeof s_journal_path;
  }
  if (!ok) {
    // Empty paths are how callers see the failure. Both are cleared together, since the manifest
    // path may already be filled when only the journal path did not fit.
    s_manifest[0] = 0;
    s_journal_path[0] = 0;
    s_journal_failed = 1;
    fprintf(stderr, "[coverage] cannot create capture directory/path\n");
    return false;
  }
  fprintf(stderr, "[coverage] %s (%s); export: %s\n", g_tier2_capture_active ? "enabled" : "disabled",
          tier2_capture_setting_source(), s_manifest);
  return true;
}

const char *tier2_capture_manifest_path(const char *title) {
  make_paths(title);
  return s_manifest;
}

const char *tier2_capture_journal_path(const char *title) {
  make_paths(title);
  return s_journal_path;
}

// ---- JSON pieces ----

static void appendf(std::string *out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// vsnprintf returns the full length it needed, without the terminator. Up to 511 characters fit
// the stack buffer; a longer text is formatted again into a heap buffer of exactly n + 1 bytes.
static void appendf(std::string *out, const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n <= 0)
    return;
  if ((size_t)n < sizeof buf) {
    out->append(buf, (size_t)n);
    return;
  }
  std::vector<char> big((size_t)n + 1);
  // The first vsnprintf has used up the argument list, so it must be started again before the
  // second pass.
  va_start(ap, fmt);
  vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  out->append(big.data(), (size_t)n);
}

// A text that is not ours to trust (a probe's reason) as a JSON string body.
static void append_safe(std::string *out, const char *text, size_t cap) {
  char buf[256];
  // The cap counts the terminator, so a cap of 128 lets at most 127 characters through.
  store_sanitised(buf, cap < sizeof buf ? cap : sizeof buf, text ? text : "");
  out->append(buf);
}

static const char *variant_name(uint8_t flags) {
  static const char *const kNames[4] = {"M0X0", "M0X1", "M1X0", "M1X1"};
  return kNames[flags & 3];
}

static const char *kind_name(uint8_t kind) {
  switch (kind) {
    case kTier2KindIndirectGoto: return "indirect_goto";
    case kTier2KindBankMiss: return "bank_miss";
    case kTier2KindCallGap: return "call_gap";
    case kTier2KindGotoGap: return "goto_gap";
    default: return "indirect_dispatch";
  }
}

// Opens the JSON object and ends with a comma, so the caller must add at least one more member and
// the closing brace. It prints the current sequence number without taking a new one; callers that
// want their own number call tier2_capture_next_sequence() first.
void tier2_capture_write_header(std::string *out, const char *title, int journal) {
  appendf(out, "{\"schema\":\"tarvex tier2 %s v2\",\"capture_id\":\"%s\",\"rom_title\":\"",
          journal ? "discovery" : "coverage", s_capture_id);
  append_safe(out, title ? title : "unknown", 128);
  appendf(out,
          "\",\"sequence\":%" PRIu64 ",\"identity\":{\"rom_sha256\":\"%s\",\"module_id\":\"%s\","
          "\"program_digest\":\"%s\",\"build_digest\":\"%s\",\"generation_digest\":\"%s\","
          "\"mapper\":\"%s\"},",
          s_sequence, s_rom, s_module, s_program, s_executable_digest, s_build, s_mapper);
}

static void append_row(std::string *out, const Tier2Discovery &d) {
  // Bits 0 and 1 of the flags are the X and M widths and bit 2 is emulation mode: flags 6 gives
  // M1X0 with emulation 1. The addresses are masked to 24 bits so that they print as six digits.
  appendf(out,
          "{\"site_pc24\":\"0x%06X\",\"target_pc24\":\"0x%06X\",\"entry_mx\":\"%s\",\"emulation\":%d,"
          "\"site_kind\":\"%s\",\"fallback_reason\":\"",
          d.site_pc & 0xFFFFFF, d.target_pc & 0xFFFFFF, variant_name(d.flags), (d.flags >> 2) & 1,
          kind_name(d.site_kind));
  append_safe(out, d.fallback_reason, 128);
  appendf(out,
          "\",\"observed_hits\":%" PRIu64 ",\"completed_hits\":%" PRIu64 ",\"yielded_hits\":%" PRIu64
          ",\"pending_hits\":%" PRIu64 ",\"bail_hits\":%" PRIu64 ",\"sequence\":%" PRIu64
          ",\"first_frame\":%d,\"last_frame\":%d}",
          d.observed_hits, d.completed_hits, d.yielded_hits, d.pending_hits, d.bail_hits, d.sequence,
          (int)d.first_frame, (int)d.last_frame);
}

// ---- Journal ----

FILE *tier2_capture_journal(const char *title) {
  // After the shut-down no journal may be opened, because nothing but a reset starts a new round
  // of files.
  if (!g_tier2_capture_active || s_finished)
    return nullptr;
  if (s_journal)
    return s_journal_failed ? nullptr : s_journal;
  // A failure holds until the paths are made again (a new identity).
  if (!make_paths(title) || s_journal_failed)
    return nullptr;
  FILE *f = platform_fopen_append(s_journal_path);
  if (!f) {
    fprintf(stderr, "[coverage] cannot open journal: %s\n", s_journal_path);
    s_journal_failed = 1;
    return nullptr;
  }
  // setvbuf must come before the first write to the stream. Rows gather in the 64 KiB buffer until
  // a flush, a close or a full buffer.
  setvbuf(f, nullptr, _IOFBF, 65536);
  s_journal = f;
  // Registered once per process, however many journals are opened. tier2_capture_close() does
  // nothing without an open journal, so an earlier explicit close does no harm at exit.
  if (!s_close_registered) {
    atexit(tier2_capture_close);
    s_close_registered = 1;
  }
  return f;
}

static void journal_record(const Tier2Discovery &d) {
  const char *title = rtl_game_title();
  FILE *f = tier2_capture_journal(title);
  if (!f) {
    s_t.journal_failures++;
    return;
  }
  // Each line repeats the whole header, so it can be read on its own even after the capture moved
  // to another identity.
  std::string line;
  tier2_capture_write_header(&line, title, 1);
  line += "\"row\":";
  append_row(&line, d);
  line += "}\n";
  if (fwrite(line.data(), 1, line.size(), f) != line.size())
    s_t.journal_failures++;
}

void tier2_capture_flush() {
  if (!s_journal || s_journal_failed)
    return;
  // A failed flush sets the sticky failure, after which no more rows are written and the loss
  // shows in the manifest's failure count.
  if (fflush(s_journal) != 0) {
    fprintf(stderr, "[coverage] journal flush failed\n");
    s_journal_failed = 1;
  }
}

void tier2_capture_close() {
  if (!s_journal)
    return;
  if (fclose(s_journal) != 0) {
    fprintf(stderr, "[coverage] journal close failed\n");
    s_journal_failed = 1;
  }
  // Cleared even when fclose failed, since the stream may not be used after fclose in either case.
  s_journal = nullptr;
}

// ---- Manifest ----

static void append_costs(std::string *out) {
  // Adds no comma at either end, so callers place their own. Entries come out in slot order, which
  // is neither address order nor the order of recording.
  appendf(out, "\"dropped_cost_samples\":%" PRIu64 ",\"costs\":[", s_dropped_costs);
  bool first = true;
  if (s_costs)
    for (uint32_t i = 0; i < kTier2CostSlots; ++i) {
      const Tier2Cost &c = s_costs[i];
      if (!c.valid)
        continue;
      if (!first)
        out->push_back(',');
      first = false;
      appendf(out,
              "{\"record_kind\":\"instruction\",\"site_pc24\":0,\"processor\":\"%s\","
              "\"target_pc24\":\"0x%06X\",\"entry_mx\":\"M%uX%u\",\"emulation\":%u,"
              "\"interpreted_instructions\":%" PRIu64 ",\"guest_cycles\":%" PRIu64 "}",
              c.processor ? "sa1" : "snes_cpu", c.pc & 0xFFFFFF, (unsigned)(c.mx >> 1) & 1,
              (unsigned)c.mx & 1, (unsigned)c.emulation, c.instructions, c.cycles);
    }
  out->push_back(']');
}

static void append_manifest(std::string *out, const char *title) {
  tier2_capture_write_header(out, title, 0);
  // A journal that failed as a whole adds one to the count of lost rows, so the reader sees a
  // non-zero figure even if no single row was counted.
  appendf(out,
          "\"total_tier_hits\":%d,\"distinct_sites\":%u,\"overflowed_tuples\":%" PRIu64
          ",\"journal_write_failures\":%" PRIu64 ",\"discoveries\":[",
          interp_tier_hit_count(), s_t.count, s_t.overflow,
          s_t.journal_failures + (s_journal_failed ? 1 : 0));
  for (uint32_t i = 0; i < s_t.count; ++i) {
    out->append(i ? ",\n  " : "\n  ");
    append_row(out, s_t.records[i]);
  }
  appendf(out, "],\"ram_routines_overflow\":%" PRIu64 ",\"ram_routines\":[", s_t.ram_routine_overflow);
  for (int i = 0; i < s_t.ram_routine_count; ++i) {
    const RamRoutineNote &r = s_t.ram_routines[i];
    out->append(i ? ",\n  " : "\n  ");
    unsigned len = r.likely_len && r.likely_len <= 512 ? r.likely_len : 512;
    appendf(out,
            "{\"entry_pc24\":\"0x%06X\",\"likely_len\":%u,\"terminated\":%s,\"hash\":\"0x%08X\","
            "\"hits\":%" PRIu64 ",\"first_frame\":%d,\"first_caller\":\"0x%06X\",\"entry_mx\":\"%s\","
            "\"emulation\":%d,\"nondeterministic\":%s,\"bytes\":\"",
            r.entry_pc & 0xFFFFFF, len, r.likely_len ? "true" : "false", r.hash, r.hits,
            (int)r.first_frame, r.first_caller & 0xFFFFFF, variant_name(r.flags), (r.flags >> 2) & 1,
            r.nondeterministic ? "true" : "false");
    static const char kHex[] = "0123456789ABCDEF";
    // Two hex digits per byte, high half first; a full snapshot of 512 bytes gives 1024
    // characters.
    for (unsigned b = 0; b < len; ++b) {
      out->push_back(kHex[r.snapshot[b] >> 4]);
      out->push_back(kHex[r.snapshot[b] & 15]);
    }
    out->append("\"}");
  }
  out->append("],");
  append_costs(out);
  // The last member of the document, so a text that was cut short lacks it.
  out->append(",\"checkpoint_complete\":true}\n");
}

// The platform writes a temporary file and renames it over the manifest, so a
// failed write keeps the previous export whole.
static int replace_checkpoint(const char *path, const std::string &doc) {
  // The rename would put a regular file in place of whatever the path names:
  // a pipe, a device, a folder or a link (wherever it leads) is left alone.
  struct stat st;
  // lstat looks at the path itself, so a link is refused even when it leads to a regular file. If
  // nothing exists there, lstat fails and the write goes ahead.
  if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    if (!s_checkpoint_refused)
      fprintf(stderr, "[coverage] checkpoint not written: %s exists and is not a regular file\n", path);
    s_checkpoint_refused = 1;
    tier2_capture_flush();
    return 0;
  }
  bool ok = platform_atomic_write(path, doc.data(), doc.size());
  if (!ok) {
    if (!s_checkpoint_failed)
      fprintf(stderr, "[coverage] checkpoint failed; previous export retained: %s\n", path);
    s_checkpoint_failed = 1;
  } else {
    // A success arms the message again, so the next failure after it is reported once more.
    s_checkpoint_failed = 0;
  }
  tier2_capture_flush();
  return ok ? 1 : 0;
}

int Tier2CoverageWriteManifest(const char *path, const char *title) {
  if (!g_tier2_capture_active || s_finished || !path || !path[0])
    return 0;
  if (strlen(path) + 4 >= 1100)
    return 0;
  // Taken before the header is built, so the manifest carries a higher number than every journal
  // row already written.
  tier2_capture_next_sequence();
  std::string doc;
  doc.reserve(4096 + (size_t)s_t.count * 400);
  append_manifest(&doc, title);
  return replace_checkpoint(path, doc);
}

int Tier2CoverageWriteDefaultManifest(const char *title) {
  if (!g_tier2_capture_active || s_finished)
    return 0;
  const char *path = tier2_capture_manifest_path(title);
  if (!path[0] || !Tier2CoverageWriteManifest(path, title))
    return 0;
  if (env_switch_on(kEnvTier2Verbose))
    return fprintf(stderr, "[tier2] per-run coverage manifest: %s\n", path);
  return 0;
}

// Writes the costs alone, with an empty discovery list, to the same default path as the full
// manifest. Whichever of the two is written last is what the file holds.
int tier2_capture_write_cost_checkpoint(const char *title) {
  if (!g_tier2_capture_active || s_finished)
    return 0;
  const char *path = tier2_capture_manifest_path(title);
  if (!path[0] || strlen(path) + 4 >= 1100)
    return 0;
  tier2_capture_next_sequence();
  std::string doc;
  tier2_capture_write_header(&doc, title, 0);
  append_costs(&doc);
  doc.append(",\"capture_scope\":\"instruction_costs_only\",\"discoveries\":[],"
             "\"checkpoint_complete\":true}\n");
  return replace_checkpoint(path, doc);
}

// Writes one row straight to the journal without touching the discovery tables. A positive
// hit_sign counts as observed, zero as bail and a negative one as pending. The line carries the
// current sequence number, so a caller that wants a fresh one takes it beforehand.
int tier2_capture_append_discovery(const char *title, uint32_t site24, uint32_t target24,
                                   const char *variant, const char *site_kind, int hit_sign,
                                   int32_t frame) {
  FILE *f = tier2_capture_journal(title);
  if (!f) {
    // With capture off or shut down a missing journal is expected and is not counted as a lost
    // row.
    if (g_tier2_capture_active && !s_finished)
      s_t.journal_failures++;
    return 0;
  }
  std::string line;
  tier2_capture_write_header(&line, title, 1);
  appendf(&line, "\"row\":{\"site_pc24\":\"0x%06X\",\"target_pc24\":\"0x%06X\",\"entry_mx\":\"",
          site24 & 0xFFFFFF, target24 & 0xFFFFFF);
  append_safe(&line, variant, 16);
  line.append("\",\"site_kind\":\"");
  append_safe(&line, site_kind, 32);
  appendf(&line,
          "\",\"observed_hits\":%d,\"bail_hits\":%d,\"pending_hits\":%d,\"first_frame\":%d,"
          "\"last_frame\":%d}}\n",
          hit_sign > 0 ? 1 : 0, hit_sign == 0 ? 1 : 0, hit_sign < 0 ? 1 : 0, (int)frame, (int)frame);
  if (fwrite(line.data(), 1, line.size(), f) != line.size()) {
    s_t.journal_failures++;
    return 0;
  }
  return 1;
}

// ---- Tick, reset, shut-down ----

// Flush at most once a second; a manifest when more than 4 seconds passed.
static void tick_rule() {
  time_t t = s_clock ? s_clock() : time(nullptr);
  if (t != s_last_flush_second) {
    tier2_capture_flush();
    s_last_flush_second = t;
  }
  // The first tick only sets the mark, so no manifest is written right at the start of a run.
  if (!s_tick_started) {
    s_tick_started = 1;
    s_checkpoint_time = t;
    return;
  }
  // Times are whole seconds: with the mark at 100, a tick at 104 writes nothing and one at 105
  // does. The mark moves whether or not the write succeeded, so a failing disk is tried again
  // after the same interval and not at each tick.
  if (t > s_checkpoint_time + 4) {
    if (g_tier2_capture_active && tier2_capture_has_identity())
      Tier2CoverageWriteDefaultManifest(rtl_game_title());
    s_checkpoint_time = t;
  }
}

void Tier2CoverageTick() {
  if (!g_tier2_capture_active)
    return;
  tick_rule();
}

void tier2_capture_set_clock(time_t (*clock)()) {
  // A null clock goes back to the system time. The marks are reset because times taken from the
  // old clock cannot be compared with those of the new one.
  s_clock = clock;
  s_run_core_steps = 0;
  s_tick_started = 0;
  s_last_flush_second = (time_t)-1;
}

static void free_tables() {
  // Records and lookup must go together: the lookup holds positions in the records, which would
  // point at nothing otherwise. The RAM routine notes need only their count cleared, since each is
  // zeroed when it is taken again.
  free(s_t.records);
  s_t.records = nullptr;
  free(s_t.lookup);
  s_t.lookup = nullptr;
  s_t.count = 0;
  s_t.capacity = 0;
  s_t.overflow = 0;
  s_t.journal_failures = 0;
  s_t.ram_routine_count = 0;
  s_t.ram_routine_overflow = 0;
}

void Tier2CoverageReset() {
  // The manifest must be written first, as it reads the tables and the interpreter's hit count
  // that the next lines clear. The capture id and paths stay, so later manifests go to the same
  // file.
  if (tier2_capture_has_identity() && g_tier2_capture_active)
    Tier2CoverageWriteDefaultManifest(rtl_game_title());
  free_tables();
  interp_tier_reset_hit_count();
  s_finished = 0;
}

void Tier2CoverageShutdown() {
  if (s_finished)
    return;
  // Order matters: the manifest needs the tables and an s_finished of 0, and writing it also
  // flushes the journal, which is closed only afterwards. The mark is set last and makes a second
  // call do nothing.
  if (g_tier2_capture_active && tier2_capture_has_identity())
    Tier2CoverageWriteDefaultManifest(rtl_game_title());
  tier2_capture_close();
  free_tables();
  free(s_costs);
  s_costs = nullptr;
  s_finished = 1;
}

void Tier2CoverageDumpJson(FILE *f) {
  if (!f)
    return;
  // Writes a fragment and not a whole document: the text ends with a comma after the closing
  // brace, so the caller must supply the enclosing object and a further member.
  std::string s;
  appendf(&s,
          "  \"tier2_coverage\": {\n    \"total_tier_hits\": %d,\n    \"distinct_sites\": %u,\n"
          "    \"overflowed_tuples\": %" PRIu64 ",\n    \"journal_write_failures\": %" PRIu64
          ",\n    \"discoveries\": [",
          interp_tier_hit_count(), s_t.count, s_t.overflow,
          s_t.journal_failures + (s_journal_failed ? 1 : 0));
  for (uint32_t i = 0; i < s_t.count; ++i) {
    s.append(i ? ",\n      " : "\n      ");
    append_row(&s, s_t.records[i]);
  }
  s.append("\n    ]\n  },\n");
  fwrite(s.data(), 1, s.size(), f);
}

// ---- Recording ----

static int find_or_add(uint32_t site, uint32_t target, uint8_t flags, uint8_t kind) {
  // Finds the record of a tuple or adds it, and returns its index, or -1 when there is no room or
  // memory. An index is used instead of a pointer because growing the array may move the records.
  if (!s_t.lookup) {
    s_t.lookup = (uint32_t *)calloc(kTier2LookupSlots, sizeof(uint32_t));
    if (!s_t.lookup) {
      s_t.overflow++;
      return -1;
    }
  }
  // Linear probing from a hash of the whole tuple; the mask needs a slot count that is a power of
  // two. Width flags and kind are part of the key, so one jump reached in two widths has two
  // records.
  uint32_t h = site ^ kind ^ ((uint32_t)flags << 8) ^ (target * 0x9E3779B1u);
  uint32_t slot = h & (kTier2LookupSlots - 1);
  // At most half the slots are ever used, so an empty one is always met.
  for (;;) {
    uint32_t v = s_t.lookup[slot];
    if (!v)
      break;
    const Tier2Discovery &d = s_t.records[v - 1];
    if (d.site_pc == site && d.target_pc == target && d.flags == flags && d.site_kind == kind)
      return (int)(v - 1);
    slot = (slot + 1) & (kTier2LookupSlots - 1);
  }
  // Tested only after the search, so tuples already known keep counting when the table is full;
  // only new ones go to overflow.
  if (s_t.count >= kTier2MaxRecords) {
    s_t.overflow++;
    return -1;
  }
  if (s_t.count == s_t.capacity) {
    // Grows from 256 to 512, 1024 and so on. The result goes into p first because a failed realloc
    // leaves the old block valid, and assigning it directly would lose the records.
    uint32_t cap = s_t.capacity ? s_t.capacity * 2 : 256;
    void *p = realloc(s_t.records, (size_t)cap * sizeof(Tier2Discovery));
    if (!p) {
      s_t.overflow++;
      return -1;
    }
    s_t.records = (Tier2Discovery *)p;
    s_t.capacity = cap;
  }
  Tier2Discovery &d = s_t.records[s_t.count];
  memset(&d, 0, sizeof d);
  d.site_pc = site;
  d.target_pc = target;
  d.flags = flags;
  d.site_kind = kind;
  d.first_frame = d.last_frame = snes_frame_counter;
  // Only the pointer is kept, so a probe's text must outlive the record, which is read again for
  // each manifest.
  d.fallback_reason = tier2_capture_entry_reason(target, flags);
  // Stored as index + 1, because 0 marks an empty slot in the zeroed table: the first record is
  // stored as 1.
  s_t.lookup[slot] = s_t.count + 1;
  return (int)s_t.count++;
}

int tier2_discover(uint32_t site24, uint32_t target24, uint8_t flags, uint8_t site_kind, int mode) {
  if (!g_tier2_capture_active)
    return -1;
  int idx = find_or_add(site24 & 0xFFFFFF, target24 & 0xFFFFFF, flags, site_kind);
  // Only mode -1 counts a pending hit; other modes look up or create the record and leave its
  // counts alone. The pending hit is settled later by tier2_record().
  if (idx < 0 || mode != -1)
    return idx;
  Tier2Discovery &d = s_t.records[idx];
  d.pending_hits++;
  d.sequence = tier2_capture_next_sequence();
  if (!(d.row_mask & 1)) {
    d.row_mask |= 1;
    journal_record(d);
  }
  return idx;
}

void tier2_record(uint32_t site24, uint32_t target24, uint8_t flags, uint8_t site_kind, int outcome) {
  if (!g_tier2_capture_active)
    return;
  int idx = find_or_add(site24 & 0xFFFFFF, target24 & 0xFFFFFF, flags, site_kind);
  if (idx < 0)
    return;
  // An outcome outside the known range is counted as a bail, which also keeps the shift below
  // within the known bits.
  if (outcome < kTier2OutcomeBail || outcome > kTier2OutcomeYielded)
    outcome = kTier2OutcomeBail;
  Tier2Discovery &d = s_t.records[idx];
  if (outcome == kTier2OutcomeObserved) {
    d.observed_hits++;
  } else {
    // A final outcome settles one pending hit left by tier2_discover(). The test stops the
    // unsigned count from wrapping when there was no such call.
    if (d.pending_hits)
      d.pending_hits--;
    if (outcome == kTier2OutcomeYielded)
      d.yielded_hits++;
    else if (outcome == kTier2OutcomeCompleted)
      d.completed_hits++;
    else
      d.bail_hits++;
  }
  d.sequence = tier2_capture_next_sequence();
  d.last_frame = snes_frame_counter;
  ram_routine_note(d.target_pc, d.site_pc, flags);
  // One bit per outcome, so a tuple writes a row only at its first hit of each kind and the
  // journal does not grow with every jump. The bit is set before the write, so a row that fails is
  // counted as lost and not tried again.
  uint32_t bit = 1u << (outcome + 1);
  if (!(d.row_mask & bit)) {
    d.row_mask |= bit;
    journal_record(d);
  }
}

// 512 bytes from the entry, the address wrapping within its bank. Read from
// work RAM directly: a bus read could charge cycles and change the run.
static uint32_t snapshot_hash(uint32_t entry, uint8_t *out) {
  // Bank $7E maps to the first 64 KiB of work RAM and $7F to the second. An entry at $7EFFFF reads
  // offset $FFFF and then $0000 of the same bank, not $7F0000.
  uint32_t base = ((entry >> 16) & 1) << 16;
  uint32_t h = 0x811C9DC5u;
  for (uint32_t i = 0; i < 512; ++i) {
    uint8_t b = g_ram[base + ((entry + i) & 0xFFFF)];
    if (out)
      out[i] = b;
    // FNV-1a with 32 bits, relying on unsigned wrap-around.
    h = (h ^ b) * 16777619u;
  }
  return h;
}

void ram_routine_note(uint32_t target24, uint32_t site24, uint8_t flags) {
  if (!g_tier2_capture_active)
    return;
  target24 &= 0xFFFFFF;
  uint32_t bank = target24 >> 16;
  // Only the two full work-RAM banks are noted; code in other banks, the low-RAM mirrors included,
  // is ignored.
  if (bank != 0x7E && bank != 0x7F)
    return;
  for (int i = 0; i < s_t.ram_routine_count; ++i) {
    RamRoutineNote &r = s_t.ram_routines[i];
    if (r.entry_pc != target24 || r.flags != flags)
      continue;
    if (!r.nondeterministic && (r.hits < 64 || (r.hits & 0xFF) == 0)) {
      if (snapshot_hash(target24, nullptr) != r.hash || r.likely_len)
        r.nondeterministic = 1;
    }
    r.hits++;
    return;
  }
  if (s_t.ram_routine_count >= kTier2RamRoutineMax) {
    s_t.ram_routine_overflow++;
    return;
  }
  RamRoutineNote &r = s_t.ram_routines[s_t.ram_routine_count++];
  // Clears what an earlier round may have left in this slot, as free_tables() resets only the
  // count.
  memset(&r, 0, sizeof r);
  r.entry_pc = target24;
  r.first_caller = site24 & 0xFFFFFF;
  r.flags = flags;
  r.first_frame = snes_frame_counter;
  r.hash = snapshot_hash(target24, r.snapshot);
  r.hits = 1;
}

static inline uint32_t cost_slot(int processor, uint32_t pc, uint8_t mx, uint8_t emulation) {
  // Recorder and lookup must use this same slot, with processor already reduced to 0 or 1 and pc
  // masked to 24 bits. The mask needs a slot count that is a power of two.
  return ((uint32_t)processor * 97u + emulation + pc * 0x9E3779B1u + (uint32_t)mx * 17u) &
         (kTier2CostSlots - 1);
}

void tier2_capture_cpu_instruction(int processor, uint32_t pc24, uint8_t mx, uint8_t emulation,
                                   uint32_t cycles) {
  if (!g_tier2_capture_active)
    return;
  if (!s_costs) {
    s_costs = (Tier2Cost *)calloc(kTier2CostSlots, sizeof(Tier2Cost));
    if (!s_costs) {
      s_dropped_costs++;
      return;
    }
  }
  pc24 &= 0xFFFFFF;
  uint8_t proc = processor ? 1 : 0;
  uint32_t slot = cost_slot(proc, pc24, mx, emulation);
  // At most 32 neighbouring slots are tried, wrapping at the end of the table, so the cost per
  // instruction stays bounded. If all hold other keys, the sample is dropped and counted.
  for (int i = 0; i < 32; ++i) {
    Tier2Cost &c = s_costs[(slot + (uint32_t)i) & (kTier2CostSlots - 1)];
    if (!c.valid) {
      c.pc = pc24;
      c.mx = mx;
      c.emulation = emulation;
      c.processor = proc;
      c.valid = 1;
    } else if (c.pc != pc24 || c.mx != mx || c.emulation != emulation || c.processor != proc) {
      continue;
    }
    c.instructions++;
    c.cycles += cycles;
    return;
  }
  s_dropped_costs++;
}

void tier2_capture_instruction(uint32_t pc24, uint8_t mx, uint8_t emulation, uint32_t cycles) {
  if (!g_tier2_capture_active)
    return;
  tier2_capture_cpu_instruction(0, pc24, mx, emulation, cycles);
  // Long interpreted stretches still flush and checkpoint on time.
  if ((++s_run_core_steps & 16383) == 0)
    tick_rule();
}

const Tier2Cost *tier2_capture_cost(int processor, uint32_t pc24, uint8_t mx, uint8_t emulation) {
  if (!s_costs)
    return nullptr;
  pc24 &= 0xFFFFFF;
  uint8_t proc = processor ? 1 : 0;
  uint32_t slot = cost_slot(proc, pc24, mx, emulation);
  for (int i = 0; i < 32; ++i) {
    const Tier2Cost &c = s_costs[(slot + (uint32_t)i) & (kTier2CostSlots - 1)];
    // Entries are never removed one by one, so an empty slot proves the key was not stored further
    // on.
    if (!c.valid)
      return nullptr;
    if (c.pc == pc24 && c.mx == mx && c.emulation == emulation && c.processor == proc)
      return &c;
  }
  return nullptr;
}

void interp_tier2_stats(uint32_t *count, uint64_t *completed, uint64_t *bail) {
  // Sums over all records, so the result is 0 before the first discovery and after a reset. Each
  // output pointer may be null.
  uint64_t c = 0, b = 0;
  for (uint32_t i = 0; i < s_t.count; ++i) {
    c += s_t.records[i].completed_hits;
    b += s_t.records[i].bail_hits;
  }
  if (count)
    *count = s_t.count;
  if (completed)
    *completed = c;
  if (bail)
    *bail = b;
}

// Test scripts: parsing into steps at start-up and one step of work per
// frame. Messages go to standard error so that a test runner can follow the
// run; a script that cannot be read, a line it cannot run, a failed wait, a
// state slot that does not load and a dump that is not written whole end the
// run with exit code 3, and the exit reason says which of them it was.
#include "host/test_script.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/desktop_api.h"
#include "host/input.h"
#include "host/sdl_presenter.h"
#include "host/text_scan.h"
#include "platform/env_switches.h"
#include "platform/platform.h"
#include "runtime/rtl_io.h"
#include "services/common_rtl.h"
#include "services/host_report.h"
#include "services/save_slots.h"
#include "services/snapshot.h"
#include "services/state_dump.h"

namespace {
ScriptRun s_run;
}  // namespace

const ScriptRun &script_run() { return s_run; }

namespace {

int s_script_cap = 0;
// What failed the run, kept from the first failure on; empty while none did.
char s_fail_reason[320];

// A whole token as a hexadecimal number (a leading 0x accepted).
bool parse_hex(const char *text, uint32_t *out) {
  if (!text) return false;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  if (!*text) return false;
  uint64_t v = 0;
  for (; *text; text++) {
    int d = HexDigitValue((unsigned char)*text);
    if (d < 0) return false;
    v = v * 16 + (uint64_t)d;
    if (v > 0xFFFFFFFFull) return false;
  }
  *out = (uint32_t)v;
  return true;
}

// A whole token as a decimal number.
bool parse_dec(const char *text, long *out) {
  if (!text || !*text) return false;
  char *end = nullptr;
  errno = 0;
  long v = strtol(text, &end, 10);
  if (*end || errno == ERANGE) return false;
  *out = v;
  return true;
}

bool poke_fits(uint32_t address, int32_t length) {
  return length > 0 && (uint64_t)address + (uint64_t)length <= kScriptWramSize;
}

void copy_to_wram(uint32_t address, const uint8_t *data, int32_t length) {
  if (data && poke_fits(address, length)) memcpy(g_ram + address, data, (size_t)length);
}

ScriptEntry *new_entry(int32_t *pending_wait) {
  if (s_run.g_script_count == s_script_cap) {
    int cap = s_script_cap ? s_script_cap * 2 : 64;
    void *grown = realloc(s_run.g_script_entries, sizeof(ScriptEntry) * (size_t)cap);
    if (!grown) Die("script: out of memory");
    s_run.g_script_entries = (ScriptEntry *)grown;
    s_script_cap = cap;
  }
  ScriptEntry *e = &s_run.g_script_entries[s_run.g_script_count++];
  memset(e, 0, sizeof *e);
  e->wait_frames = *pending_wait;
  e->hold_frames = 1;
  *pending_wait = 0;
  return e;
}

void add_force_poke(uint32_t address, uint8_t *data, int32_t length) {
  if (s_run.g_script_force_poke_count == s_run.g_script_force_poke_cap) {
    int cap = s_run.g_script_force_poke_cap ? s_run.g_script_force_poke_cap * 2 : 8;
    void *grown = realloc(s_run.g_script_force_pokes, sizeof(ScriptForcePoke) * (size_t)cap);
    if (!grown) Die("script: out of memory");
    s_run.g_script_force_pokes = (ScriptForcePoke *)grown;
    s_run.g_script_force_poke_cap = cap;
  }
  s_run.g_script_force_pokes[s_run.g_script_force_poke_count++] = {address, data, length};
}

// Up to `count` blank-separated tokens of `line`, each cut to `size` - 1
// characters. Returns how many were found.
int tokens(const char *line, char (*out)[256], int count, size_t size) {
  int n = 0;
  const char *p = line;
  while (n < count) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
    if (!*p) break;
    size_t len = 0;
    while (p[len] && p[len] != ' ' && p[len] != '\t' && p[len] != '\r' && p[len] != '\n') len++;
    size_t keep = len < size - 1 ? len : size - 1;
    memcpy(out[n], p, keep);
    out[n][keep] = 0;
    p += len;
    n++;
  }
  return n;
}

void copy_cut(char *dst, size_t size, const char *src) {
  size_t n = strlen(src);
  if (n >= size) n = size - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
}

// A script that cannot run as written ends the run as a failure (exit code
// 3), before its first frame when a line is at fault: a test that runs less
// than it says, or a check that was dropped, passes nothing. The first
// failure's reason becomes the run's exit reason.
void fail_run(const char *format, ...) __attribute__((format(printf, 1, 2)));
void fail_run(const char *format, ...) {
  s_run.g_script_quit = true;
  s_run.g_script_failed = true;
  if (s_fail_reason[0]) return;
  va_list ap;
  va_start(ap, format);
  vsnprintf(s_fail_reason, sizeof s_fail_reason, format, ap);
  va_end(ap);
}

// The buttons of a press, each part of the list on its own, so that a name
// the input module does not know (it says which) fails the run rather than
// pressing nothing. `unknown` receives the first name that is not a button.
// The caller has made sure that no part of the list is empty.
bool press_buttons(const char *list, uint32_t *bits, char (&unknown)[64]) {
  *bits = 0;
  bool known = true;
  for (const char *p = list; *p;) {
    const size_t len = strcspn(p, "+,|");
    char name[64];
    snprintf(name, sizeof name, "%.*s", (int)len, p);
    const uint32_t one = ParseButtonMask(name);
    if (!one && known) {
      known = false;
      copy_cut(unknown, sizeof unknown, name);
    }
    *bits |= one;
    p += len;
    if (*p) p++;
  }
  return known;
}

// Whether a button list leaves a name out: a separator at either end or two
// in a row.
bool has_empty_button(const char *list) {
  const size_t len = strlen(list);
  if (len == 0 || strchr("+,|", list[0]) || strchr("+,|", list[len - 1])) return true;
  for (size_t i = 1; i < len; i++)
    if (strchr("+,|", list[i]) && strchr("+,|", list[i - 1])) return true;
  return false;
}

// The original line for a message, always ending in a line feed.
void print_line_message(const char *prefix, const char *raw) {
  size_t n = strlen(raw);
  fprintf(stderr, "%s%s%s", prefix, raw, (n && raw[n - 1] == '\n') ? "" : "\n");
}

// A line that cannot be read as its command: "script: bad <command> line:
// <line>", and the run fails with the line's number and what is wrong in it.
void bad_line(int line_no, const char *cmd, const char *raw, const char *why) {
  char prefix[96];
  snprintf(prefix, sizeof prefix, "script: bad %s line: ", cmd);
  print_line_message(prefix, raw);
  fail_run("script line %d: %s", line_no, why);
}

// A frame count (N, TIMEOUT) as a signed 32-bit count, clamped.
int32_t frame_count(long frames) {
  return frames > 0x7FFFFFFF ? 0x7FFFFFFF : (frames < -0x7FFFFFFF ? -0x7FFFFFFF : (int32_t)frames);
}

// Whether the text is a number in hexadecimal digits (a leading 0x taken),
// however large.
bool hex_digits_only(const char *text) {
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  if (!*text) return false;
  for (; *text; text++)
    if (HexDigitValue((unsigned char)*text) < 0) return false;
  return true;
}

// Whether the text is an even, non-empty run of hexadecimal digit pairs.
bool hex_pairs(const char *text) {
  const size_t len = strlen(text);
  if (len == 0 || (len & 1)) return false;
  for (size_t i = 0; i < len; i++)
    if (HexDigitValue((unsigned char)text[i]) < 0) return false;
  return true;
}

// The most words a command takes (until's four). A line is split into the
// command, those and one word more, which shows that it holds too many.
constexpr int kMostWords = 4;

// One script line split into its words, as each command's reader takes it:
// tok[0] is the command and tok[1] onwards its words, each whole (empty
// past the last).
struct ScriptLine {
  const char *raw;
  int line_no;
  int32_t *pending_wait;
  char tok[kMostWords + 2][256];
  int n;
  char cmd[64];  // the command, read as up to 63 characters
};

// The frame count `text` of the line's command into *frames; false (the
// line refused with its reason) when it is not a decimal number.
bool read_frames(ScriptLine &l, const char *text, long *frames) {
  if (parse_dec(text, frames)) return true;
  char why[320];
  snprintf(why, sizeof why, "%s frames '%.200s' is not a decimal number", l.cmd, text);
  bad_line(l.line_no, l.cmd, l.raw, why);
  return false;
}

void parse_wait(ScriptLine &l) {
  long frames = 0;
  if (!read_frames(l, l.tok[1], &frames)) return;
  if (frames < 0) {
    char why[320];
    snprintf(why, sizeof why, "wait frames %ld are negative; a wait is 0 frames or more", frames);
    return bad_line(l.line_no, l.cmd, l.raw, why);
  }
  if (frames > 0) {
    // Waits add up to at most the largest count; frames may be as large as
    // a long, so the sum is never formed past it.
    const long room = 0x7FFFFFFFL - (long)*l.pending_wait;
    *l.pending_wait = frames >= room ? 0x7FFFFFFF : *l.pending_wait + (int32_t)frames;
  }
}

// Anything but one word, on or off, is the turbo line's own failure.
void bad_turbo(ScriptLine &l) {
  print_line_message("script: expected 'turbo on' or 'turbo off': ", l.raw);
  fail_run("script line %d: expected 'turbo on' or 'turbo off'", l.line_no);
}

void parse_turbo(ScriptLine &l) {
  if (strcmp(l.tok[1], "on") && strcmp(l.tok[1], "off")) return bad_turbo(l);
  ScriptEntry *e = new_entry(l.pending_wait);
  e->kind_buttons = kScriptTurbo | (strcmp(l.tok[1], "on") == 0 ? 1u : 0u);
  e->line = l.line_no;
}

void parse_loadstate(ScriptLine &l) {
  // No number is slot 0; anything else must be a slot that exists.
  long slot = 0;
  char why[320];
  if (l.n > 1 && !parse_dec(l.tok[1], &slot)) {
    snprintf(why, sizeof why, "loadstate slot '%.200s' is not a number (0-15)", l.tok[1]);
    return bad_line(l.line_no, l.cmd, l.raw, why);
  }
  if (slot < 0 || slot > 15) {
    snprintf(why, sizeof why, "loadstate slot %ld is outside 0-15", slot);
    return bad_line(l.line_no, l.cmd, l.raw, why);
  }
  ScriptEntry *e = new_entry(l.pending_wait);
  e->kind_buttons = kScriptLoadState | (uint32_t)slot;
  e->line = l.line_no;
}

// A command of no argument: its entry alone.
void parse_plain(ScriptLine &l, uint32_t kind) {
  ScriptEntry *e = new_entry(l.pending_wait);
  e->kind_buttons = kind;
  e->line = l.line_no;
}
void parse_reset(ScriptLine &l) { parse_plain(l, kScriptReset); }
void parse_quit(ScriptLine &l) { parse_plain(l, kScriptQuit); }

void parse_poke(ScriptLine &l) {
  const char *cmd = l.cmd;
  uint32_t address = 0;
  long frames = 1;
  char why[320];
  if (!parse_hex(l.tok[1], &address)) {
    snprintf(why, sizeof why, "%s address '%.200s' is not a hexadecimal number", cmd, l.tok[1]);
    return bad_line(l.line_no, cmd, l.raw, why);
  }
  if (!hex_pairs(l.tok[2])) {
    snprintf(why, sizeof why, "%s bytes '%.200s' are not pairs of hexadecimal digits", cmd, l.tok[2]);
    return bad_line(l.line_no, cmd, l.raw, why);
  }
  if (!strcmp(cmd, "pokefor") && l.n > 3 && !read_frames(l, l.tok[3], &frames)) return;
  int32_t length = 0;
  uint8_t *data = ParseHexBytes(address, l.tok[2], &length);
  if (!data) {
    snprintf(why, sizeof why, "%s of %zu bytes at %X runs past work RAM (0-1FFFF)", cmd, strlen(l.tok[2]) / 2,
             address);
    return bad_line(l.line_no, cmd, l.raw, why);
  }
  ScriptEntry *e = new_entry(l.pending_wait);
  e->line = l.line_no;
  e->address = address;
  e->data = data;
  e->data_length = length;
  if (!strcmp(cmd, "forcepoke")) {
    e->kind_buttons = kScriptForcePoke;
  } else {
    e->kind_buttons = kScriptPoke;
    // Zero or fewer frames write on one.
    if (frames > 0) e->hold_frames = frame_count(frames);
  }
}

void parse_until(ScriptLine &l) {
  const char *cmd = l.cmd;
  const uint8_t width = cmd[5] ? 2 : 1;
  uint32_t address = 0, value = 0;
  long timeout = kScriptDefaultTimeout;
  char why[320];
  why[0] = 0;
  if (!parse_hex(l.tok[1], &address))
    snprintf(why, sizeof why, "%s address '%.200s' is not a hexadecimal number", cmd, l.tok[1]);
  else if ((uint64_t)address + width > kScriptWramSize)
    snprintf(why, sizeof why, "%s address %X lies outside work RAM (0-%X)", cmd, address, kScriptWramSize - width);
  else if (strcmp(l.tok[2], "==") && strcmp(l.tok[2], "!="))
    snprintf(why, sizeof why, "%s operator '%.200s' is neither == nor !=", cmd, l.tok[2]);
  else if (!parse_hex(l.tok[3], &value) && !hex_digits_only(l.tok[3]))
    snprintf(why, sizeof why, "%s value '%.200s' is not a hexadecimal number", cmd, l.tok[3]);
  else if (!parse_hex(l.tok[3], &value))
    snprintf(why, sizeof why, "%s value %.200s does not fit a %s (0-%X)", cmd, l.tok[3], width == 1 ? "byte" : "word",
             width == 1 ? 0xFFu : 0xFFFFu);
  // A value the byte or word can never hold would make "==" a certain
  // timeout and "!=" a certain pass, and a wider one would compare its low
  // bits only: the check as written could not be the one made.
  else if (value > (width == 1 ? 0xFFu : 0xFFFFu))
    snprintf(why, sizeof why, "%s value %X does not fit a %s (0-%X)", cmd, value, width == 1 ? "byte" : "word",
             width == 1 ? 0xFFu : 0xFFFFu);
  else if (l.n > 4 && !parse_dec(l.tok[4], &timeout))
    snprintf(why, sizeof why, "%s timeout '%.200s' is not a decimal number", cmd, l.tok[4]);
  else if (timeout < 0)
    snprintf(why, sizeof why, "%s timeout %ld is negative; a timeout is 0 frames or more", cmd, timeout);
  if (why[0]) return bad_line(l.line_no, cmd, l.raw, why);
  ScriptEntry *e = new_entry(l.pending_wait);
  e->kind_buttons = kScriptUntil;
  e->line = l.line_no;
  e->address = address;
  e->width = width;
  e->not_equal = strcmp(l.tok[2], "!=") == 0;
  e->value = (uint16_t)value;
  e->timeout = frame_count(timeout);
}

// A dump's name names its files in the dump directory: a file name of up to
// 63 characters, never a path, so the dump cannot be refused when it runs.
void parse_dump(ScriptLine &l) {
  const char *name = l.tok[1];
  char why[320];
  why[0] = 0;
  if (strlen(name) > 63)
    snprintf(why, sizeof why, "dump name '%.200s' is longer than 63 characters", name);
  else if (strchr(name, '/') || strchr(name, '\\') || !strcmp(name, ".") || !strcmp(name, ".."))
    snprintf(why, sizeof why, "dump name '%s' is a path; a dump is named by a file name", name);
  if (why[0]) return bad_line(l.line_no, l.cmd, l.raw, why);
  ScriptEntry *e = new_entry(l.pending_wait);
  e->kind_buttons = kScriptDump;
  e->line = l.line_no;
  e->dump_name = strdup(name);
  if (!e->dump_name) Die("script: out of memory");
}

void parse_press(ScriptLine &l) {
  if (has_empty_button(l.tok[1])) {
    char why[320];
    snprintf(why, sizeof why, "press buttons '%.200s' leave a name out (a separator at an end or two in a row)",
             l.tok[1]);
    return bad_line(l.line_no, l.cmd, l.raw, why);
  }
  long frames = 1;
  if (l.n > 2 && !read_frames(l, l.tok[2], &frames)) return;
  uint32_t bits = 0;
  char unknown[64] = "";
  if (!press_buttons(l.tok[1], &bits, unknown)) fail_run("script line %d: unknown button '%s'", l.line_no, unknown);
  bits &= kScriptButtonMask;
  ScriptEntry *e = new_entry(l.pending_wait);
  e->kind_buttons = bits;
  e->line = l.line_no;
  e->hold_frames = frames > 0x7FFFFFFF ? 0x7FFFFFFF : (frames < 0 ? 0 : (int32_t)frames);
  if (bits & 0xFFFu) s_run.g_script_controllers |= 1;
  if (bits & 0xFFF000u) s_run.g_script_controllers |= 2;
}

// The commands, their readers and the words each takes: at least `fewest`
// (what it needs, named by `needs`) and at most `most` (named by `takes`).
// A line with fewer or more words is a bad one; the readers see lines
// whose count fits.
const struct {
  const char *name;
  void (*parse)(ScriptLine &l);
  int fewest, most;
  const char *needs;
  const char *takes;
} kScriptCommands[] = {
    {"wait", parse_wait, 1, 1, "N", "N"},
    {"turbo", parse_turbo, 1, 1, "on or off", "on or off"},
    {"loadstate", parse_loadstate, 0, 1, "", "[N]"},
    {"reset", parse_reset, 0, 0, "", "no words"},
    {"poke", parse_poke, 2, 2, "ADDR and HEX", "ADDR HEX"},
    {"pokefor", parse_poke, 2, 3, "ADDR and HEX", "ADDR HEX [N]"},
    {"forcepoke", parse_poke, 2, 2, "ADDR and HEX", "ADDR HEX"},
    {"until", parse_until, 3, 4, "ADDR, OP and VALUE", "ADDR OP VALUE [TIMEOUT]"},
    {"until16", parse_until, 3, 4, "ADDR, OP and VALUE", "ADDR OP VALUE [TIMEOUT]"},
    {"dump", parse_dump, 1, 1, "NAME", "NAME"},
    {"quit", parse_quit, 0, 0, "", "no words"},
    {"press", parse_press, 1, 2, "BUTTONS", "BUTTONS [N]"},
};

void parse_line(const char *raw, char *line, int line_no, int32_t *pending_wait) {
  if (char *hash = strchr(line, '#')) *hash = 0;
  ScriptLine l;
  l.raw = raw;
  l.line_no = line_no;
  l.pending_wait = pending_wait;
  l.n = tokens(line, l.tok, kMostWords + 2, sizeof l.tok[0]);
  if (l.n == 0) return;
  for (int i = l.n; i < kMostWords + 2; i++) l.tok[i][0] = 0;
  copy_cut(l.cmd, sizeof l.cmd, l.tok[0]);
  for (const auto &c : kScriptCommands) {
    if (strcmp(l.cmd, c.name)) continue;
    const int words = l.n - 1;
    if (words >= c.fewest && words <= c.most) return c.parse(l);
    // A word left out or one too many: the line says less, or more, than
    // the step it would make.
    if (c.parse == parse_turbo) return bad_turbo(l);
    char why[320];
    if (words < c.fewest)
      snprintf(why, sizeof why, "%s needs %s", c.name, c.needs);
    else
      snprintf(why, sizeof why, "%s takes %s; '%.200s' is a word too many", c.name, c.takes, l.tok[c.most + 1]);
    return bad_line(line_no, l.cmd, raw, why);
  }
  fprintf(stderr, "script: unknown command '%s'\n", l.cmd);
  fail_run("script line %d: unknown command '%s'", line_no, l.cmd);
}

// A line longer than the 255 characters read of it whose cut-off part is
// not a comment: a word of it, or the words after it, would be lost.
void overlong_line(const char *raw, int line_no) {
  char words[2][256];
  const int n = tokens(raw, words, 1, sizeof words[0]);
  char cmd[64];
  copy_cut(cmd, sizeof cmd, n ? words[0] : "");
  bad_line(line_no, cmd, raw, "the line runs past 255 characters");
}

void advance() {
  s_run.g_script_index++;
  if (s_run.g_script_index < s_run.g_script_count) {
    s_run.g_script_phase = 1;
    s_run.g_script_counter = s_run.g_script_entries[s_run.g_script_index].wait_frames;
  }
}

}  // namespace

uint8_t *ParseHexBytes(uint32_t address, const char *text, int32_t *length_out) {
  if (length_out) *length_out = 0;
  if (!text) return nullptr;
  const size_t len = strlen(text);
  if (len == 0 || (len & 1) || len / 2 > kScriptWramSize) return nullptr;
  const int32_t count = (int32_t)(len / 2);
  if (!poke_fits(address, count)) return nullptr;
  uint8_t *bytes = (uint8_t *)malloc((size_t)count);
  if (!bytes) return nullptr;
  if (!DecodeHexBytes(text, (size_t)count, bytes)) {
    free(bytes);
    return nullptr;
  }
  if (length_out) *length_out = count;
  return bytes;
}

void ScriptClear() {
  for (int i = 0; i < s_run.g_script_count; i++) {
    free(s_run.g_script_entries[i].data);
    free(s_run.g_script_entries[i].dump_name);
  }
  free(s_run.g_script_entries);
  free(s_run.g_script_force_pokes);
  s_run.g_script_entries = nullptr;
  s_run.g_script_force_pokes = nullptr;
  s_run.g_script_count = s_run.g_script_index = s_run.g_script_phase = s_run.g_script_counter = 0;
  s_run.g_script_force_poke_count = s_run.g_script_force_poke_cap = 0;
  s_script_cap = 0;
  s_run.g_script_quit = s_run.g_script_failed = false;
  s_run.g_script_controllers = 0;
  s_fail_reason[0] = 0;
}

const char *ScriptExitReason() {
  if (!s_run.g_script_failed) return "script quit";
  return s_fail_reason[0] ? s_fail_reason : "script failed";
}

void LoadScript(const char *path) {
  FILE *f = path ? platform_fopen_bounded(path, kScriptFileCap) : nullptr;
  if (!f) {
    fprintf(stderr, "script: cannot open '%s'\n", path ? path : "(null)");
    fail_run("script cannot be read: '%s'", path ? path : "(null)");
    return;
  }
  char raw[256];
  char line[256];
  int32_t pending_wait = 0;
  const int before = s_run.g_script_count;
  int line_no = 0;
  while (fgets(raw, sizeof raw, f)) {
    line_no++;
    size_t n = strlen(raw);
    bool lost = false;
    if (n == sizeof raw - 1 && raw[n - 1] != '\n') {
      // Only the first 255 characters of a line count; the rest of it must
      // not be read as a line of its own. A rest that is not a comment
      // holds words the line would lose.
      bool comment = strchr(raw, '#') != nullptr;
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {
        if (c == '#') comment = true;
        if (!comment && c != ' ' && c != '\t' && c != '\r') lost = true;
      }
    }
    memcpy(line, raw, n + 1);
    if (lost)
      overlong_line(raw, line_no);
    else
      parse_line(raw, line, line_no, &pending_wait);
  }
  fclose(f);
  if (s_run.g_script_count > before) {
    s_run.g_script_index = before;
    s_run.g_script_phase = 1;
    s_run.g_script_counter = s_run.g_script_entries[before].wait_frames;
    fprintf(stderr, "script: loaded %d entries from '%s'\n", s_run.g_script_count - before, path);
  }
}

void ScriptApplyForcePokes() {
  for (int i = 0; i < s_run.g_script_force_poke_count; i++) {
    const ScriptForcePoke &p = s_run.g_script_force_pokes[i];
    copy_to_wram(p.address, p.data, p.length);
  }
}

namespace {

// The steps that take no frame of their own: an until that holds, a dump, a
// turbo switch, a quit. True when the step is done and the next one may run
// in the same frame; *ends when this frame's tick ends here.
bool instant_step(ScriptEntry *e, uint32_t kind, unsigned frame, bool *ends) {
  *ends = false;
  if (kind == kScriptUntil) {
    unsigned v = g_ram[e->address];
    if (e->width == 2) v |= (unsigned)g_ram[e->address + 1] << 8;
    const bool holds = e->not_equal ? v != e->value : v == e->value;
    if (!holds) {
      if (e->frames_waited < 0x7FFFFFFF) e->frames_waited++;
      if (e->frames_waited > e->timeout) {
        fprintf(stderr, "script f=%u until %05X timed out after %d frames\n", frame, e->address, e->timeout);
        fail_run("script line %d: until %05X timed out", e->line, e->address);
      }
      *ends = true;
      return false;
    }
    fprintf(stderr, "script f=%u until %05X ok after %d frames\n", frame, e->address, e->frames_waited);
  } else if (kind == kScriptDump) {
    const char *dir = env_switch_text(kEnvDumpDir);
    const int pitch = (g_game && g_game->widescreen) ? 4 * g_snes_width : 1024;
    int r = snes_state_dump(dir ? dir : "", e->dump_name, g_my_pixels, pitch, g_ws_extra, g_snes_height, frame);
    fprintf(stderr, "script f=%u dump %s %s\n", frame, e->dump_name, r != 0 ? "partial" : "ok");
    if (r != 0) {
      // A dump the run asked for and did not get is no pass.
      fail_run("script line %d: dump %s could not be written whole into '%s'", e->line, e->dump_name,
               dir && dir[0] ? dir : ".");
      *ends = true;
      return false;
    }
  } else if (kind == kScriptTurbo) {
    const bool on = (e->kind_buttons & 1u) != 0;
    g_turbo = on;
    fprintf(stderr, "script f=%u turbo %s\n", frame, on ? "on" : "off");
  } else if (kind == kScriptQuit) {
    fprintf(stderr, "script f=%u quit\n", frame);
    s_run.g_script_quit = true;
    *ends = true;
  } else {
    return false;
  }
  advance();
  return true;
}

// One frame of a step that holds for its frames: a state load, a reset, a
// poke, a forced poke, or buttons (returned).
uint32_t held_step(ScriptEntry *e, uint32_t kind, unsigned frame) {
  // A loaded state or a reset is a new timeline for the host.
  if (kind == kScriptLoadState) {
    const int slot = (int)(e->kind_buttons & 15u);
    if (!LoadStateSlot(slot)) {
      // What follows would run on another state than the script meant.
      if (const char *why = rtl_snapshot_load_refusal()) {
        fprintf(stderr, "script f=%u loadstate %d failed: %s\n", frame, slot, why);
        fail_run("script line %d: loadstate %d failed: %s", e->line, slot, why);
      } else {
        fprintf(stderr, "script f=%u loadstate %d failed\n", frame, slot);
        fail_run("script line %d: loadstate %d failed", e->line, slot);
      }
    }
    return 0;
  }
  if (kind == kScriptReset) {
    // ConsoleReset's steps, without reaching into the input module.
    host_report_breadcrumb("console reset");
    RtlReset(1);
    GameReset();
    return 0;
  }
  if (kind == kScriptPoke) {
    copy_to_wram(e->address, e->data, e->data_length);
    return 0;
  }
  if (kind == kScriptForcePoke) {
    if (e->data && e->data_length > 0) add_force_poke(e->address, e->data, e->data_length);
    return 0;
  }
  return e->kind_buttons & kScriptButtonMask;
}

}  // namespace

uint32_t TickScript() {
  ScriptApplyForcePokes();
  for (;;) {
    // A run that is ending (a failed load, a quit) takes no further step.
    if (s_run.g_script_quit || s_run.g_script_count == 0 || s_run.g_script_index >= s_run.g_script_count) return 0;
    ScriptEntry *e = &s_run.g_script_entries[s_run.g_script_index];
    if (s_run.g_script_phase == 1) {
      if (s_run.g_script_counter > 0) {
        s_run.g_script_counter--;
        return 0;
      }
      s_run.g_script_phase = 0;
      s_run.g_script_counter = e->hold_frames;
    }
    const uint32_t kind = e->kind_buttons & kScriptKindMask;
    const unsigned frame = (unsigned)snes_frame_counter;
    bool ends = false;
    if (instant_step(e, kind, frame, &ends)) {
      if (ends) return 0;
      continue;
    }
    if (ends) return 0;
    if (s_run.g_script_counter <= 0) {
      advance();
      return 0;
    }
    s_run.g_script_counter--;
    return held_step(e, kind, frame);
  }
}

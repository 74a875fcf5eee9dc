// The host report: a flight recorder of notable host events (breadcrumbs)
// and the fatal message, written into last_run_report.json by the post-mortem
// writer.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr uint32_t kHostReportRingSize = 160;
constexpr uint32_t kHostReportMsgSize = 192;  // bytes per breadcrumb text, terminator included

// Stores the game name and build version (each cut to 63 characters; a null
// text keeps the previous value) and records "host_report: %s %s".
void host_report_init(const char *game_name, const char *build_version);

// Records a formatted breadcrumb (cut to 191 characters) with the time since
// the first one and echoes it as "[host +%u.%03us] %s\n" on standard error.
// Returns the result of flushing standard error.
int host_report_breadcrumb(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Records the fatal message (cut to 511 characters; null records "(null)")
// and the breadcrumb "FATAL: %s".
void host_report_fatal(const char *message);
int host_report_has_fatal(void);

// A non-empty directory replaces the output directory of minidumps and crash
// copies (initially ".").
void host_report_set_output_directory(const char *directory);

// Writes the members "build", "os", "sdl", "modules", "breadcrumbs" and, when
// recorded, "fatal", each indented by two spaces and followed by a comma, into
// a JSON object the caller opens and closes. Safe on the crash path: the lock
// is only tried.
void host_report_dump_json(FILE *file);

// The same members through a signal-safe writer: the build, os, sdl and
// modules sections as host_report_refresh_sections last gathered them (a
// short form before the first), the breadcrumbs and the fatal message. Safe
// inside a signal handler.
struct SafeWriter;
void host_report_dump_json_to(SafeWriter *writer);
// Gathers the build, os, sdl and modules sections ahead of a crash (also at
// init); call again once SDL's drivers and libraries are loaded.
void host_report_refresh_sections(void);
// The path of the loaded module holding a code address (and the offset into
// it), from the last gathering; null when none. Safe on the crash path.
const char *host_report_module_of(uint64_t address, uint64_t *offset);

// No minidump writer exists on this platform: returns null.
const char *host_report_write_minidump(void *exception_pointers);

// Copies the finished report to "<output dir>/crash_report_<UTC time>.json".
// Returns the copy's path (a static buffer), or null. Safe on the crash path.
const char *host_report_preserve_crash_copy(const char *report_path);

// The crash drill, called once per host iteration: with TARVEX_CRASH_TEST set,
// the 120th call ends the program ("die" through Die, anything else through
// the crash path).
void host_report_crash_test_tick(void);
// The end the "die" drill takes: the host registers its Die (null restores
// the report's own: the fatal record, "Error: %s" and exit code 1).
typedef void (*HostReportDieFn)(const char *message);
void host_report_set_die(HostReportDieFn die);

// Escapes a text for a JSON string body into out (never more than out_size-1
// bytes plus the terminator; stops 6 bytes short of the end). Bytes that do
// not form valid UTF-8 are written as \u00XX so the output is always valid
// JSON. Returns the number of bytes written.
size_t host_report_json_escape(const char *text, char *out, size_t out_size);

// Replaces the millisecond clock the breadcrumbs are timed with (null
// restores the monotonic clock).
void host_report_set_clock(uint64_t (*now_ms)(void));

// Number of breadcrumbs recorded so far, and a copy of the one with the
// given running index (false when it is no longer held).
uint32_t host_report_write_count(void);
bool host_report_get_breadcrumb(uint32_t index, uint32_t *t_ms, char *text, size_t text_size);

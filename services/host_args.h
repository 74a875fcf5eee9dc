// The desktop program's command line: parsing into HostArgs, the usage text
// and the rejection of unknown options. All messages go to standard error.
#pragma once

#include <cstddef>
#include <cstdint>

enum { kHostArgsPathSize = 1024 };

struct HostArgs {
  // Each path points into the matching *_abs buffer when it could be made
  // absolute, else at the argument itself; the record and the argument list
  // must outlive every use of them.
  const char *rom_path;
  const char *config_path;
  const char *script_path;
  const char *framedump_dir;
  const char *resume_state_path;
  int32_t paused;
  int32_t launcher;
  int32_t no_launcher;
  int32_t expose_coverage_mod;
  int32_t coverage_capture;  // -1 not given, 0 off, 1 on
  int32_t help;
  char rom_abs[kHostArgsPathSize];
  char config_abs[kHostArgsPathSize];
  char script_abs[kHostArgsPathSize];
  char framedump_abs[kHostArgsPathSize];
  char resume_state_abs[kHostArgsPathSize];
};

// Parses the arguments and compacts the list in place: on return it holds
// argument 0, the arguments that were not consumed, and a null entry; *argc
// counts the entries before the null. Returns 1 on success, 0 on an error
// (message printed).
int tarvex_host_args_parse(int *argc, char ***argv, HostArgs *out);

// Prints the usage line and the options text, then the extra text when given
// and not empty.
void tarvex_host_args_usage(const char *program, const char *extra);

// Returns 1 when no argument after argument 0 begins with "-" and a second
// character; otherwise prints "unknown option: %s" and the usage, returns 0.
int tarvex_host_args_reject_unknown(int argc, char **argv, const char *program, const char *extra);

// The start-up's command-line step: parse (exit code 2 on failure), --help
// (usage, exit code 0), unknown options (exit code 2), a path whose absolute
// form is longer than its buffer holds, a relative one from a long working
// directory too ("path too long (N bytes, at most 1023)", exit code 2), a
// --config that is empty or neither a readable regular file nor a file to
// make in an existing folder (exit code 2, with the reason). Returns -1 when
// the program goes on, else the exit code. When the ROM's own path is what
// ends the start (too long), its message is also copied, without the line
// feed, into rom_refusal (emptied first): a ROM a file manager hands over
// is a player's matter, where the rest is the typed command line's.
int tarvex_host_args_startup(int *argc, char ***argv, HostArgs *out, char *rom_refusal = nullptr,
                             size_t rom_refusal_size = 0);

// The options text of the usage output (16 lines).
extern const char kHostArgsOptionsText[];


// The desktop program's command line: parsing into HostArgs and the usage text.
#include "services/host_args.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/printable.h"
#include "runtime/tier2_capture.h"
#include "services/host_paths.h"

const char kHostArgsOptionsText[] =
    "  <rom>                 ROM to run. Optional: the launcher or a\n"
    "                        cached rom.cfg supplies one otherwise.\n"
    "  --rom <path>          the same thing under a flag, for callers\n"
    "                        that build a command line programmatically.\n"
    "  --no-launcher         boot straight into the game.\n"
    "  --launcher            force the launcher even with a ROM given.\n"
    "  --config <path>       use this config.ini instead of anchoring to\n"
    "                        the executable's directory.\n"
    "  --expose-coverage-mod show the optional Coverage Capture mod.\n"
    "  --coverage-capture=on|off override capture for this run.\n"
    "  --paused              start paused.\n"
    "  --script <path>       run an input script.\n"
    "  --framedump <dir>     write frames to this directory.\n"
    "  --resume-state <path> load this save state before the first frame.\n"
    "                        Only the in-game launcher's restart file,\n"
    "                        saves/resume.sav, is deleted once it loaded.\n"
    "  --help, -h            this message.\n";

namespace {

const char *program_name(const char *program) {
  return program && program[0] ? program : "<game>";
}

// Makes one path absolute into its buffer, or keeps the argument as given.
void absolutise(const char **field, char *buffer) {
  if (!*field)
    return;
  if (tarvex_abspath(*field, buffer, kHostArgsPathSize))
    *field = buffer;
}

// --config names the run's directory and the file the run rewrites: it must
// be a regular file that can be read, or one still to be made in a folder
// that exists. Anything else (a folder, a pipe, a device, a file that cannot
// be read) would make its parent the run's directory and fill it with the
// run's files, so start-up ends before anything is written.
bool config_path_usable(const char *path) {
  if (!path[0]) {
    fprintf(stderr, "--config: an empty path names no configuration file\n");
    return false;
  }
  const std::string shown = printable(path);
  struct stat st;
  if (stat(path, &st) != 0) {
    if (errno != ENOENT) {
      fprintf(stderr, "--config %s: cannot be read: %s\n", shown.c_str(), strerror(errno));
      return false;
    }
    std::string folder(path);
    const size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    if (!platform_is_directory(folder)) {
      fprintf(stderr, "--config %s: no such file, and its folder %s does not exist\n", shown.c_str(),
              printable(folder).c_str());
      return false;
    }
    return true;  // made by this run
  }
  if (S_ISDIR(st.st_mode)) {
    fprintf(stderr, "--config %s: is a directory, not a configuration file\n", shown.c_str());
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    fprintf(stderr, "--config %s: is not a regular file\n", shown.c_str());
    return false;
  }
  const int fd = platform_open_regular(path);
  if (fd < 0) {
    fprintf(stderr, "--config %s: cannot be read: %s\n", shown.c_str(), strerror(errno));
    return false;
  }
  close(fd);
  return true;
}

// A path the host keeps in a buffer of kHostArgsPathSize bytes (the ROM's,
// the resume state's and the others'), measured in its absolute form: one
// longer than that would be cut and name another file, and a relative one
// left as given (a working directory too long for the buffer) would name
// the file beside the program once start-up has moved there, so start-up
// ends with the reason.
// The message also goes into `why` when given.
bool path_fits(const char *label, const char *path, char *why = nullptr, size_t why_size = 0) {
  if (!path) return true;
  size_t n = tarvex_abspath_length(path);
  if (!n) n = strlen(path);
  if (n < (size_t)kHostArgsPathSize) return true;
  char text[128];
  snprintf(text, sizeof text, "%s: path too long (%zu bytes, at most %d)", label, n, kHostArgsPathSize - 1);
  fprintf(stderr, "%s\n", text);
  if (why && why_size) snprintf(why, why_size, "%s", text);
  return false;
}

}  // namespace

void tarvex_host_args_usage(const char *program, const char *extra) {
  fprintf(stderr, "usage: %s [options] [<rom>]\n\n", program_name(program));
  fputs(kHostArgsOptionsText, stderr);
  if (extra && extra[0])
    fputs(extra, stderr);
}

int tarvex_host_args_parse(int *argc_io, char ***argv_io, HostArgs *out) {
  if (!argc_io || !argv_io || !*argv_io || !out)
    return 0;
  memset(out, 0, sizeof(*out));
  out->coverage_capture = -1;

  int argc = *argc_io;
  char **argv = *argv_io;
  const char *program = argc >= 1 ? argv[0] : nullptr;
  // Path values are kept aside until --help has had its say.
  const char *rom_flag = nullptr;
  const char *config = nullptr, *script = nullptr, *framedump = nullptr, *resume = nullptr;
  const char *positional = nullptr;
  int kept = argc >= 1 ? 1 : 0;

  struct FlagOption {
    const char *name;
    int32_t *field;
  };
  const FlagOption kFlagOptions[] = {
      {"--help", &out->help},
      {"-h", &out->help},
      {"--no-launcher", &out->no_launcher},
      {"--launcher", &out->launcher},
      {"--paused", &out->paused},
      {"--expose-coverage-mod", &out->expose_coverage_mod},
  };
  struct PathOption {
    const char *name;
    const char **field;
  };
  const PathOption kPathOptions[] = {
      {"--rom", &rom_flag},
      {"--config", &config},
      {"--script", &script},
      {"--framedump", &framedump},
      {"--resume-state", &resume},
  };

  for (int i = 1; i < argc; i++) {
    char *a = argv[i];
    if (!a)
      continue;
    bool matched = false;
    for (const FlagOption &o : kFlagOptions) {
      if (strcmp(a, o.name))
        continue;
      *o.field = 1;
      matched = true;
      break;
    }
    if (matched)
      continue;
    static const char kCapture[] = "--coverage-capture=";
    if (!strncmp(a, kCapture, sizeof(kCapture) - 1)) {
      const char *v = a + sizeof(kCapture) - 1;
      if (!strcmp(v, "on")) {
        out->coverage_capture = 1;
      } else if (!strcmp(v, "off")) {
        out->coverage_capture = 0;
      } else {
        fprintf(stderr, "--coverage-capture requires on or off\n");
        return 0;
      }
      continue;
    }
    for (const PathOption &o : kPathOptions) {
      if (strcmp(a, o.name))
        continue;
      if (i + 1 >= argc || !argv[i + 1]) {
        fprintf(stderr, "%s requires a path\n\n", o.name);
        tarvex_host_args_usage(program, nullptr);
        return 0;
      }
      *o.field = argv[++i];
      matched = true;
      break;
    }
    if (matched)
      continue;
    if (!positional && a[0] && a[0] != '-') {
      positional = a;
      continue;
    }
    argv[kept++] = a;
  }
  argv[kept] = nullptr;
  *argc_io = kept;

  if (out->help)
    return 1;
  if (out->launcher && out->no_launcher) {
    fprintf(stderr, "--launcher and --no-launcher are mutually exclusive\n\n");
    tarvex_host_args_usage(program, nullptr);
    return 0;
  }
  out->config_path = config;
  out->script_path = script;
  out->framedump_dir = framedump;
  out->resume_state_path = resume;
  if (rom_flag) {
    if (positional && strcmp(rom_flag, positional))
      fprintf(stderr, "note: --rom %s overrides the positional ROM %s\n", rom_flag, positional);
    out->rom_path = rom_flag;
  } else {
    out->rom_path = positional;
  }
  absolutise(&out->rom_path, out->rom_abs);
  absolutise(&out->config_path, out->config_abs);
  absolutise(&out->script_path, out->script_abs);
  absolutise(&out->framedump_dir, out->framedump_abs);
  absolutise(&out->resume_state_path, out->resume_state_abs);

  tier2_capture_configure(out->expose_coverage_mod, -1, out->coverage_capture);
  return 1;
}

int tarvex_host_args_reject_unknown(int argc, char **argv, const char *program, const char *extra) {
  if (!program && argv && argc >= 1)
    program = argv[0];
  for (int i = 1; argv && i < argc; i++) {
    const char *a = argv[i];
    if (a && a[0] == '-' && a[1]) {
      fprintf(stderr, "unknown option: %s\n\n", a);
      tarvex_host_args_usage(program, extra);
      return 0;
    }
  }
  return 1;
}

int tarvex_host_args_startup(int *argc, char ***argv, HostArgs *out, char *rom_refusal, size_t rom_refusal_size) {
  if (rom_refusal && rom_refusal_size) rom_refusal[0] = 0;
  const char *program = argc && *argc >= 1 && argv && *argv ? (*argv)[0] : nullptr;
  if (!tarvex_host_args_parse(argc, argv, out))
    return 2;
  if (out->help) {
    tarvex_host_args_usage(program, nullptr);
    return 0;
  }
  if (!tarvex_host_args_reject_unknown(*argc, *argv, program, nullptr))
    return 2;
  if (!path_fits("ROM", out->rom_path, rom_refusal, rom_refusal_size) || !path_fits("--config", out->config_path) ||
      !path_fits("--script", out->script_path) || !path_fits("--framedump", out->framedump_dir) ||
      !path_fits("--resume-state", out->resume_state_path))
    return 2;
  if (out->config_path && !config_path_usable(out->config_path))
    return 2;
  return -1;
}

// Command-line parsing, usage text and rejection of unknown options.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/tier2_capture.h"
#include "services/host_args.h"
#include "support/test_files.h"

namespace {

// Runs the command-line functions on hand-built argument lists and compares the return value, the
// exact stderr text, the filled HostArgs and the arguments left in the list. Argv supplies a list
// that the parser may rewrite in place, and parse() wraps one call and gathers its outcome into a
// Parsed. The parse tests look at that first stage alone, while the start-up tests go through
// tarvex_host_args_startup, whose result is an exit code or -1 to go on. The text below is the
// expected usage message for the program name kvl; tests for other names reuse it from behind that
// name.
const char kUsage[] =
    "usage: kvl [options] [<rom>]\n"
    "\n"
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

// An argument vector the parser may rewrite, with its null terminator.
struct Argv {
  // Owns the characters. The entries of ptrs point into these strings, so store must stay
  // unchanged while the list is in use.
  std::vector<std::string> store;
  std::vector<char *> ptrs;
  // The parser gets the addresses of argc and argv and may change both, so after a call they
  // describe the compacted list, while store still holds every original argument.
  int argc = 0;
  char **argv = nullptr;
  explicit Argv(std::vector<const char *> args) {
    store.reserve(args.size());
    for (const char *a : args)
      store.push_back(a ? a : "");
    // Pointers are taken only once store is complete, because a growing vector may move its
    // strings and leave earlier pointers dangling. A null argument stays null here, although store
    // holds an empty string in its place to keep the indexes equal.
    for (size_t i = 0; i < args.size(); i++)
      ptrs.push_back(args[i] ? store[i].data() : nullptr);
    // The terminator is not counted in argc, which matches what main() receives: argv[argc] is
    // null.
    ptrs.push_back(nullptr);
    argc = (int)args.size();
    argv = ptrs.data();
  }
  // Reads through argc and argv rather than store, so it shows what the parser left. A null entry
  // appears as "(null)", which keeps it distinct from an empty argument.
  std::vector<std::string> list() const {
    std::vector<std::string> v;
    for (int i = 0; i < argc; i++)
      v.push_back(argv[i] ? argv[i] : "(null)");
    return v;
  }
};

// Outcome of one parse: its return value, everything it wrote to stderr, and a copy of the
// remaining arguments.
struct Parsed {
  int result;
  std::string err;
  std::vector<std::string> rest;
};

// The list is copied after the call, so rest shows the compaction. The terminator check applies to
// failed parses too, since this helper serves both kinds of test.
Parsed parse(Argv &a, HostArgs *out) {
  testing::internal::CaptureStderr();
  int r = tarvex_host_args_parse(&a.argc, &a.argv, out);
  Parsed p{r, testing::internal::GetCapturedStderr(), a.list()};
  EXPECT_EQ(a.argv[a.argc], nullptr) << "list not terminated";
  return p;
}

// Joins without tidying the name, so callers pass the form expected after clean-up, such as
// "frames" for the argument "frames/".
std::string in_cwd(const char *name) { return current_dir() + "/" + name; }

}  // namespace

TEST(HostArgs, OptionsTextIsTheUsageTextByteForByte) {
  EXPECT_EQ(strlen(kHostArgsOptionsText), 1003u);
  testing::internal::CaptureStderr();
  tarvex_host_args_usage("kvl", nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kUsage);
  testing::internal::CaptureStderr();
  tarvex_host_args_usage(nullptr, "EXTRA\n");
  std::string with_extra = testing::internal::GetCapturedStderr();
  // Skipping the 10 characters of "usage: kvl" leaves the text from " [options]" on. A null
  // program name is printed as "<game>", and the extra text follows the usage unchanged.
  EXPECT_EQ(with_extra, std::string("usage: <game>") + (kUsage + strlen("usage: kvl")) + "EXTRA\n");
}

// Help ends with 0, a bad command line with 2. Most errors print the reason, a blank line and the
// usage; a bad on/off value and an empty config path print the reason alone.
TEST(HostArgs, StartupExitCodes) {
  struct Case {
    std::vector<const char *> args;
    int exit_code;  // -1: start-up goes on
    std::string err;
  };
  // Options are matched whole: "--rom=game.sfc" and a bare "--coverage-capture" are unknown. With
  // "-h" before "--bogus" help wins, so the unknown option is never reported.
  const Case kCases[] = {
      {{"kvl", "--help"}, 0, kUsage},
      {{"kvl", "-h", "--bogus"}, 0, kUsage},
      {{"kvl", "--launcher", "--no-launcher"}, 2,
       std::string("--launcher and --no-launcher are mutually exclusive\n\n") + kUsage},
      {{"kvl", "--bogus", "game.sfc"}, 2, std::string("unknown option: --bogus\n\n") + kUsage},
      {{"kvl", "--coverage-capture"}, 2, std::string("unknown option: --coverage-capture\n\n") + kUsage},
      {{"kvl", "--rom=game.sfc"}, 2, std::string("unknown option: --rom=game.sfc\n\n") + kUsage},
      {{"kvl", "--coverage-capture=maybe"}, 2, "--coverage-capture requires on or off\n"},
      {{"kvl", "game.sfc", "--config"}, 2, std::string("--config requires a path\n\n") + kUsage},
      {{"kvl", "game.sfc", "--config", ""}, 2, "--config: an empty path names no configuration file\n"},
      {{"kvl", "game.sfc", "--no-launcher", "-"}, -1, ""},
      {{"kvl"}, -1, ""},
  };
  for (const Case &c : kCases) {
    Argv a(c.args);
    HostArgs args;
    testing::internal::CaptureStderr();
    int code = tarvex_host_args_startup(&a.argc, &a.argv, &args);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.exit_code) << c.args[c.args.size() - 1];
    EXPECT_EQ(err, c.err) << c.args[c.args.size() - 1];
  }
}

// Help counts as a successful parse (1), yet no path is filled in, not even for the ROM named
// before it. The list is compacted all the same: "--config c.ini" after the help flag is gone, and
// only the unknown "--bogus" stays.
TEST(HostArgs, HelpReturnsAtOnceWithPathsEmpty) {
  Argv a({"kvl", "game.sfc", "--help", "--bogus", "--config", "c.ini"});
  HostArgs args;
  // Sets the capture settings to a known state, so a source of "launch" after the parse could only
  // come from the parse itself.
  tier2_capture_configure(0, -1, -1);
  Parsed p = parse(a, &args);
  EXPECT_EQ(p.result, 1);
  EXPECT_EQ(args.help, 1);
  EXPECT_EQ(args.rom_path, nullptr);
  EXPECT_EQ(args.config_path, nullptr);
  EXPECT_STRNE(tier2_capture_setting_source(), "launch");
  EXPECT_EQ(p.rest, (std::vector<std::string>{"kvl", "--bogus"}));
}

TEST(HostArgs, FlagsAndCompaction) {
  struct Case {
    std::vector<const char *> args;
    std::vector<std::string> rest;
    // The first four are 0 or 1. capture has three values: -1 when the option is absent, 0 for off
    // and 1 for on.
    int paused, launcher, no_launcher, expose, capture;
    const char *rom;  // relative name expected under the working directory
  };
  const Case kCases[] = {
      {{"kvl"}, {"kvl"}, 0, 0, 0, 0, -1, nullptr},
      {{"kvl", "--paused", "--launcher"}, {"kvl"}, 1, 1, 0, 0, -1, nullptr},
      {{"kvl", "--no-launcher", "--expose-coverage-mod", "--coverage-capture=on"}, {"kvl"}, 0, 0, 1, 1, 1,
       nullptr},
      {{"kvl", "--coverage-capture=off"}, {"kvl"}, 0, 0, 0, 0, 0, nullptr},
      // A lone dash and empty arguments are kept; so is a second positional.
      {{"kvl", "-", "a.sfc", "", "b.sfc"}, {"kvl", "-", "", "b.sfc"}, 0, 0, 0, 0, -1, "a.sfc"},
      // Null entries are dropped.
      {{"kvl", nullptr, "a.sfc", nullptr, "--x"}, {"kvl", "--x"}, 0, 0, 0, 0, -1, "a.sfc"},
      // "--rom" takes the next argument whatever it looks like.
      {{"kvl", "--rom", "--paused"}, {"kvl"}, 0, 0, 0, 0, -1, "--paused"},
      {{"kvl", "--coverage-capture", "--rom=x"}, {"kvl", "--coverage-capture", "--rom=x"}, 0, 0, 0, 0, -1,
       nullptr},
  };
  for (const Case &c : kCases) {
    Argv a(c.args);
    HostArgs args;
    // Start from settings the parse must replace.
    tier2_capture_configure(!c.expose, -1, -1);
    Parsed p = parse(a, &args);
    SCOPED_TRACE(::testing::PrintToString(c.rest));
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.rest, c.rest);
    EXPECT_EQ(args.paused, c.paused);
    EXPECT_EQ(args.launcher, c.launcher);
    EXPECT_EQ(args.no_launcher, c.no_launcher);
    EXPECT_EQ(args.expose_coverage_mod, c.expose);
    EXPECT_EQ(args.coverage_capture, c.capture);
    EXPECT_EQ(args.help, 0);
    if (c.rom) {
      ASSERT_NE(args.rom_path, nullptr);
      EXPECT_EQ(std::string(args.rom_path), in_cwd(c.rom));
      // The path points into the buffer of the same HostArgs, so it is valid only as long as that
      // object lives.
      EXPECT_EQ(args.rom_path, args.rom_abs);
    } else {
      EXPECT_EQ(args.rom_path, nullptr);
    }
    // The coverage settings are handed to the runtime core after every
    // successful parse.
    EXPECT_EQ(tier2_capture_exposed(), c.expose);
    // Only an explicit on or off makes "launch" the source of the setting; with -1 the source must
    // be something else.
    if (c.capture >= 0) {
      EXPECT_STREQ(tier2_capture_setting_source(), "launch");
      EXPECT_EQ(tier2_capture_enabled(), c.capture);
    } else {
      EXPECT_STRNE(tier2_capture_setting_source(), "launch");
    }
  }
}

TEST(HostArgs, PathOptionsAreMadeAbsoluteAndLaterValuesWin) {
  // The second --config replaces the first. The remaining values cover a ".." step, a path that is
  // already absolute, a trailing slash and a leading "./".
  Argv a({"kvl", "--config", "first.ini", "--config", "cfg/../config.ini", "--script", "/abs/run.txt",
          "--framedump", "frames/", "--resume-state", "./saves/resume.state"});
  HostArgs args;
  Parsed p = parse(a, &args);
  ASSERT_EQ(p.result, 1);
  EXPECT_EQ(p.rest, (std::vector<std::string>{"kvl"}));
  EXPECT_EQ(std::string(args.config_path), in_cwd("config.ini"));
  EXPECT_EQ(args.config_path, args.config_abs);
  EXPECT_EQ(std::string(args.script_path), "/abs/run.txt");
  EXPECT_EQ(args.script_path, args.script_abs);
  EXPECT_EQ(std::string(args.framedump_dir), in_cwd("frames"));
  EXPECT_EQ(std::string(args.resume_state_path), in_cwd("saves/resume.state"));
  EXPECT_EQ(args.resume_state_path, args.resume_state_abs);
}

// The parse itself still succeeds here; turning such a path into an error is left to start-up, as
// the next test shows.
TEST(HostArgs, PathThatCannotBeMadeAbsolutePointsAtTheArgument) {
  // 1501 bytes with the slash, too long for the 1024-byte buffer.
  std::string long_path = "/" + std::string(1500, 'p');
  Argv a({"kvl", "--rom", long_path.c_str()});
  HostArgs args;
  Parsed p = parse(a, &args);
  ASSERT_EQ(p.result, 1);
  ASSERT_NE(args.rom_path, nullptr);
  // In this case the path borrows the caller's string, so the argument storage must outlive args.
  // The empty rom_abs tells this case from the usual one, where rom_path equals rom_abs.
  EXPECT_EQ(args.rom_path, a.store[2].data());
  EXPECT_EQ(args.rom_abs[0], 0);
}

// Every path the host keeps (in a buffer of 1024 bytes) at the limit, one
// over and far over, given absolute or relative to a working directory that
// long: kept whole and absolute, or start-up ends with exit code 2 and the
// reason; a cut path would name another file, and a relative one kept as
// given would name the file beside the program once start-up moves there.
TEST(HostArgs, PathsThatDoNotFitEndStartUp) {
  struct Option {
    std::vector<std::string> before;  // the option, or nothing for the positional ROM
    const char *label;
    // A pointer to member lets one loop read whichever field the option fills, as parsed.*o.field.
    const char *HostArgs::*field;
  };
  const Option options[] = {
      {{}, "ROM", &HostArgs::rom_path},
      {{"--rom"}, "ROM", &HostArgs::rom_path},
      {{"--config"}, "--config", &HostArgs::config_path},
      {{"--script"}, "--script", &HostArgs::script_path},
      {{"--framedump"}, "--framedump", &HostArgs::framedump_dir},
      {{"--resume-state"}, "--resume-state", &HostArgs::resume_state_path},
  };
  TempDir tmp("host_args_long");
  ASSERT_EQ(tmp.path[0], '/');
  // Declared after tmp and so destroyed before it; the chdir calls below move the process into
  // folders inside tmp.
  CwdGuard cwd;
  // A path of `length` bytes in its absolute form whose folders exist (so
  // that a --config still to be made there passes its own check), and the
  // argument that names it: the path itself, or its file name from a
  // working directory of its folder, entered one level at a time.
  struct Form {
    const char *name;
    bool relative;
    std::vector<size_t> lengths;  // the far one keeps the relative form's folders removable
  };
  // 1023 bytes plus the terminating zero fill the buffer exactly, and 1024 is the first length
  // that does not fit.
  const Form forms[] = {{"absolute", false, {1023, 1024, 5000}}, {"relative", true, {1023, 1024, 3000}}};
  auto path_of_length = [&tmp](size_t length, bool relative, std::string *argument) {
    // An earlier relative round leaves the process deep in the tree, so each round starts again
    // from the top.
    ASSERT_EQ(chdir(tmp.path.c_str()), 0);
    std::string path = tmp.path;
    // Each level adds 201 bytes, and the loop stops while at least 9 bytes remain for the file
    // name. With a 30-byte tmp.path and length 1023 the path grows to 231, 432, 633 and 834, and
    // the name takes the last 188. The name is never longer than 209 bytes, under the usual
    // 255-byte limit for one name.
    while (path.size() + 1 + 200 + 1 + 8 < length) {
      const std::string level(200, 'd');
      path += "/" + level;
      // Later rounds meet folders that are already there; mkdir then fails and leaves them as they
      // are.
      mkdir(relative ? level.c_str() : path.c_str(), 0755);
      if (relative) {
        ASSERT_EQ(chdir(level.c_str()), 0);
      }
    }
    const std::string name(length - path.size() - 1, 'p');
    path += "/" + name;
    *argument = relative ? name : path;
  };
  for (const Form &form : forms) {
    for (const Option &o : options) {
      for (const size_t length : form.lengths) {
        SCOPED_TRACE(std::string(o.label) + (o.before.empty() ? " (positional)" : "") + ", " + form.name + ", " +
                     std::to_string(length) + " bytes");
        std::string argument;
        path_of_length(length, form.relative, &argument);
        // A failed ASSERT inside the lambda returns only from the lambda, so the test has to stop
        // itself here.
        if (HasFatalFailure()) return;
        const std::string path = (form.relative ? current_dir() + "/" : "") + argument;
        // Confirms that the absolute form has the intended length, also when it is built from the
        // current directory, since the limit is tested to the byte.
        ASSERT_EQ(path.size(), length);
        std::vector<std::string> words = {"kvl"};
        words.insert(words.end(), o.before.begin(), o.before.end());
        words.push_back(argument);
        std::vector<const char *> args;
        // The pointers are collected after words is complete, as a later push_back could move the
        // strings.
        for (const std::string &w : words) args.push_back(w.c_str());
        Argv a(args);
        HostArgs parsed;
        testing::internal::CaptureStderr();
        const int code = tarvex_host_args_startup(&a.argc, &a.argv, &parsed);
        const std::string err = testing::internal::GetCapturedStderr();
        if (length <= 1023) {
          EXPECT_EQ(code, -1) << err;
          EXPECT_EQ(err, "");
          ASSERT_NE(parsed.*o.field, nullptr);
          EXPECT_EQ(std::string(parsed.*o.field), path);
        } else {
          EXPECT_EQ(code, 2);
          EXPECT_EQ(err,
                    std::string(o.label) + ": path too long (" + std::to_string(length) + " bytes, at most 1023)\n");
        }
      }
    }
  }
}

TEST(HostArgs, RomFlagOverridesADifferentPositionalWithANote) {
  {
    Argv a({"kvl", "pos.sfc", "--rom", "flag.sfc"});
    HostArgs args;
    Parsed p = parse(a, &args);
    EXPECT_EQ(p.result, 1);
    // The note quotes both names as typed, while the stored path is the absolute one.
    EXPECT_EQ(p.err, "note: --rom flag.sfc overrides the positional ROM pos.sfc\n");
    EXPECT_EQ(std::string(args.rom_path), in_cwd("flag.sfc"));
  }
  {
    // Naming the same ROM both ways is no conflict, so nothing is printed.
    Argv a({"kvl", "same.sfc", "--rom", "same.sfc"});
    HostArgs args;
    Parsed p = parse(a, &args);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(std::string(args.rom_path), in_cwd("same.sfc"));
  }
}

TEST(HostArgs, MissingPathValuesAreErrors) {
  for (const char *opt : {"--rom", "--config", "--script", "--framedump", "--resume-state"}) {
    {
      Argv a({"kvl", opt});
      HostArgs args;
      Parsed p = parse(a, &args);
      EXPECT_EQ(p.result, 0) << opt;
      EXPECT_EQ(p.err, std::string(opt) + " requires a path\n\n" + kUsage);
    }
    {
      // A null entry counts as a missing value; the parser does not look past it and take "x".
      Argv a({"kvl", opt, nullptr, "x"});
      HostArgs args;
      Parsed p = parse(a, &args);
      EXPECT_EQ(p.result, 0) << opt;
    }
  }
}

// Without a count, a list or an output there is nothing to work on: the result is 0, with neither
// a reason nor the usage on stderr.
TEST(HostArgs, MissingArgumentsFailSilently) {
  Argv a({"kvl"});
  HostArgs args;
  testing::internal::CaptureStderr();
  EXPECT_EQ(tarvex_host_args_parse(nullptr, &a.argv, &args), 0);
  EXPECT_EQ(tarvex_host_args_parse(&a.argc, nullptr, &args), 0);
  EXPECT_EQ(tarvex_host_args_parse(&a.argc, &a.argv, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Returns 1 when no argument looks like an option and 0 after reporting the first that does: of
// "--a" and "--b" only "--a" is named. A lone dash and an empty argument pass.
TEST(HostArgs, RejectUnknownNeedsADashAndAnotherCharacter) {
  struct Case {
    std::vector<const char *> args;
    const char *program;
    int result;
    std::string err;
  };
  // A null program name falls back to the first argument, giving "kvl" in the second case. If that
  // is empty too, "<game>" is printed. An empty program name gives "<game>" at once, even with
  // "kvl" in the list.
  const Case kCases[] = {
      {{"kvl", "-", "rom.sfc", ""}, nullptr, 1, ""},
      {{"kvl", "-x"}, nullptr, 0, std::string("unknown option: -x\n\n") + kUsage},
      {{"kvl", "ok", "--a", "--b"}, "kvl", 0, std::string("unknown option: --a\n\n") + kUsage},
      {{"", "--a"}, nullptr, 0,
       std::string("unknown option: --a\n\nusage: <game>") + (kUsage + strlen("usage: kvl"))},
      {{"kvl", "--a"}, "", 0,
       std::string("unknown option: --a\n\nusage: <game>") + (kUsage + strlen("usage: kvl"))},
  };
  for (const Case &c : kCases) {
    Argv a(c.args);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tarvex_host_args_reject_unknown(a.argc, a.argv, c.program, nullptr), c.result);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  }
  Argv a({"kvl", "--zz"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(tarvex_host_args_reject_unknown(a.argc, a.argv, "kvl", "see the README\n"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("unknown option: --zz\n\n") + kUsage + "see the README\n");
}

// --config names the run's directory: a path that is no readable file, nor
// one to be made in a folder that exists, ends start-up with exit code 2
// and its reason before anything is written.
TEST(HostArgs, ConfigMustBeAReadableFileOrOneToMake) {
  TempDir tmp("host_args_config");
  ASSERT_FALSE(tmp.path.empty());
  const std::string fifo = tmp.path + "/fifo.ini", file = tmp.path + "/config.ini";
  // Opening a FIFO for reading normally blocks until a writer appears, so its type has to be found
  // without such an open or start-up would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_TRUE(write_text_file(file, "[General]\n"));
  struct Case {
    std::string path;
    int exit_code;
    std::string err;
  };
  // A missing file is accepted if its folder exists, as with new.ini; if the folder is missing
  // too, the message names both.
  const std::vector<Case> cases = {
      {"/", 2, "--config /: is a directory, not a configuration file\n"},
      {tmp.path, 2, "--config " + tmp.path + ": is a directory, not a configuration file\n"},
      {"/dev/zero", 2, "--config /dev/zero: is not a regular file\n"},
      {fifo, 2, "--config " + fifo + ": is not a regular file\n"},
      {tmp.path + "/none/config.ini", 2,
       "--config " + tmp.path + "/none/config.ini: no such file, and its folder " + tmp.path + "/none does not exist\n"},
      {tmp.path + "/new.ini", -1, ""},
      {file, -1, ""},
  };
  for (const Case &c : cases) {
    Argv a({"kvl", "--config", c.path.c_str()});
    HostArgs args;
    testing::internal::CaptureStderr();
    const int code = tarvex_host_args_startup(&a.argc, &a.argv, &args);
    EXPECT_EQ(code, c.exit_code) << c.path;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.path;
  }
  EXPECT_FALSE(file_exists(tmp.path + "/new.ini")) << "nothing is written by the check";
  // Root can read a file whatever its permission bits, so the refusal can only be seen as another
  // user.
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    Argv a({"kvl", "--config", file.c_str()});
    HostArgs args;
    testing::internal::CaptureStderr();
    EXPECT_EQ(tarvex_host_args_startup(&a.argc, &a.argv, &args), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "--config " + file + ": cannot be read: Permission denied\n");
  }
}

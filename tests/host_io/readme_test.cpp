// The README's way in for a new player without the game: the test
// cartridges `make test` builds, one command that plays a cartridge in a
// window and one that runs a test script headless. The commands are taken
// from the README itself and run as written from the repository root (the
// program itself in a scratch directory of its own, so that the files it
// keeps beside itself stay out of the build tree).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program_harness.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = KVL_SOURCE_DIR;

std::string Readme() { return read_text_file(kSource + "/README.md"); }

// The README's code line that begins with `start`, without its indentation.
std::string CodeLine(const std::string &readme, const std::string &start) {
  std::istringstream in(readme);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("    " + start, 0) == 0) return line.substr(4);
  return "";
}

std::vector<std::string> Words(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A path as the README writes it (relative to the repository root, in the
// test build's directory build/test), as seen from the repository root.
std::string FromRoot(const std::string &path) {
  const std::string build = "build/test/";
  if (path.rfind(build, 0) != 0) return path;
  return fs::relative(KVL_BINARY_DIR, kSource).string() + "/" + path.substr(build.size());
}

struct RunResult {
  int code = -1;
  std::string out, err;
};

// Runs the scratch directory's program from the repository root, named by a
// relative path as a shell started there would name it.
RunResult RunFromRoot(const ProgramDir &dir, std::vector<std::string> args, std::map<std::string, std::string> env) {
  args.insert(args.begin(), fs::relative(dir.exe(), kSource).string());
  ChildRun child = dir.Start(args, env, kSource);
  RunResult r;
  r.code = WaitChild(child);
  r.out = read_text_file(child.out_path);
  r.err = read_text_file(child.err_path);
  return r;
}

TEST(Readme, TellsWhereTheTestCartridgesAre) {
  const std::string readme = Readme();
  EXPECT_NE(readme.find("`make test` also assembles small test cartridges"), std::string::npos);
  EXPECT_NE(readme.find("`build/test/tests/roms/*.sfc`"), std::string::npos);
  EXPECT_FALSE(fs::is_empty(std::string(KVL_BINARY_DIR) + "/tests/roms"));
  EXPECT_TRUE(fs::exists(std::string(KVL_BINARY_DIR) + "/tests/roms/io_cart.sfc"));
}

TEST(Readme, WindowCommandPlaysATestCartridge) {
  // `make run` starts ./build/release/korvalen with the ROM as given.
  const std::string makefile = read_text_file(kSource + "/Makefile");
  ASSERT_NE(makefile.find("KORVALEN ?= ./build/release/korvalen"), std::string::npos) << makefile;
  ASSERT_NE(makefile.find("exec \"$$KVL_RUN_PROGRAM\" \"$$KVL_RUN_ROM\""), std::string::npos) << makefile;
  const std::vector<std::string> words = Words(CodeLine(Readme(), "make run ROM=build/"));
  ASSERT_EQ(words.size(), 3u);
  const std::string rom = words[2].substr(strlen("ROM="));
  EXPECT_EQ(rom.rfind("build/test/tests/roms/", 0), 0u) << rom;
  ASSERT_TRUE(fs::exists(kSource + "/" + FromRoot(rom))) << rom;

  ProgramDir dir;
  ASSERT_TRUE(dir.ok());
  XServer x(1024, 768);
  std::map<std::string, std::string> env = {{"SDL_AUDIODRIVER", "dummy"}, {"TARVEX_RUN_FRAMES", "30"}};
  if (x.display().empty()) {
    env["SDL_VIDEODRIVER"] = "dummy";  // no X server here: the same run without a screen
  } else {
    env["DISPLAY"] = x.display();
    env["SDL_VIDEODRIVER"] = "x11";
    env["ASAN_OPTIONS"] = "detect_leaks=0";  // the X client libraries' own leaks
  }
  const RunResult r = RunFromRoot(dir, {FromRoot(rom)}, env);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("rom loaded: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("window created: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("exit: RUN_FRAMES reached after 30 frames"), std::string::npos) << r.err;
}

TEST(Readme, HeadlessCommandRunsTheTestScript) {
  std::vector<std::string> words = Words(CodeLine(Readme(), "SDL_VIDEODRIVER=dummy"));
  ASSERT_FALSE(words.empty());
  std::map<std::string, std::string> env;
  size_t at = 0;
  for (; at < words.size() && words[at].find('=') != std::string::npos; at++) {
    const size_t eq = words[at].find('=');
    env[words[at].substr(0, eq)] = words[at].substr(eq + 1);
  }
  ASSERT_LT(at, words.size());
  EXPECT_EQ(words[at], "build/test/korvalen");
  ASSERT_TRUE(fs::exists(kSource + "/" + FromRoot(words[at])));
  std::vector<std::string> args;
  for (size_t i = at + 1; i < words.size(); i++) {
    args.push_back(FromRoot(words[i]));
    if (words[i][0] != '-') {
      EXPECT_TRUE(fs::exists(kSource + "/" + args.back())) << words[i];
    }
  }
  ASSERT_NE(std::find(args.begin(), args.end(), "--script"), args.end());

  ProgramDir dir;
  ASSERT_TRUE(dir.ok());
  const RunResult r = RunFromRoot(dir, args, env);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("script: loaded 3 entries from '" + kSource + "/tests/roms/io_cart.script'\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(" until 00000 ok after "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" quit\n"), std::string::npos) << r.err;
}

TEST(Readme, ListsEveryScriptCommand) {
  const std::string readme = Readme();
  for (const char *command : {"wait", "press", "until", "until16", "poke", "pokefor", "forcepoke", "loadstate",
                              "reset", "dump", "turbo", "quit"})
    EXPECT_TRUE(readme.find(std::string("| `") + command + " ") != std::string::npos ||
                readme.find(std::string("| `") + command + "`") != std::string::npos)
        << command;
  // A command the script language does not know is not documented either.
  EXPECT_EQ(readme.find("| `sleep"), std::string::npos);
}

TEST(Readme, SaysHowToPlayWithoutSoundAndWhatTheReportCannotTell) {
  const std::string readme = Readme();
  EXPECT_NE(readme.find("to play without sound, set `EnableAudio = 0` in the `[Sound]` section of the\n`config.ini`"),
            std::string::npos);
  const size_t limits = readme.find("## What it does not do");
  ASSERT_NE(limits, std::string::npos);
  for (const char *field : {"`build.pe_timestamp` is 0", "fills `seh` with the signal", "`threads` lists every thread",
                            "no frame has a source line"})
    EXPECT_NE(readme.find(field, limits), std::string::npos) << field;
}

}  // namespace

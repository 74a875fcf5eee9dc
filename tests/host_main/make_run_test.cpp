// The Makefile's run rule, run by make itself without the build (NO_BUILD)
// and with a stand-in program (KORVALEN): the ROM path reaches the program
// as one argument whatever it holds, and without a ROM a program that found
// none ends the rule with the hint how to give one, not with make's error.
// OWN_ROM's configure line is read from a dry run (make -n).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_files.h"

extern char **environ;

namespace {

struct MakeRun {
  int exit_code = -1;
  std::string output;  // standard output and error together
};

// make -C <source tree> run NO_BUILD=1 KORVALEN=<program> [ROM=<rom>], or
// the arguments given.
MakeRun RunMake(const TempDir &tmp, const std::string &program, const std::string *rom,
                std::vector<std::string> args = {}) {
  if (args.empty()) {
    args = {"make", "--no-print-directory", "-C", KVL_SOURCE_DIR, "run", "NO_BUILD=1", "KORVALEN=" + program};
    if (rom) args.push_back("ROM=" + *rom);
  }
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = tmp.path + "/make.out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  MakeRun r;
  pid_t pid = -1;
  if (posix_spawnp(&pid, "make", &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  r.output = read_text_file(out);
  return r;
}

class MakeRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path.empty());
    // A stand-in that prints a usage line and ends with $FAKE_EXIT.
    fake_ = tmp_.path + "/fake korvalen";
    ASSERT_TRUE(write_text_file(fake_, "#!/bin/sh\necho \"usage: korvalen [rom]\"\nexit ${FAKE_EXIT:-1}\n"));
    ASSERT_EQ(chmod(fake_.c_str(), 0755), 0);
    echo_out_ = tmp_.path + "/argv";
    env_.Set("KVL_ARGV_ECHO_OUT", echo_out_.c_str());
    for (const char *v : {"MAKEFLAGS", "MFLAGS", "MAKELEVEL", "ROM", "KORVALEN", "NO_BUILD", "OWN_ROM"})
      env_.Set(v, nullptr);
  }
  // The arguments the echo program received after its own name.
  std::vector<std::string> EchoedArgs() const {
    std::vector<std::string> args;
    const std::string all = read_text_file(echo_out_);
    for (size_t at = 0; at < all.size();) {
      const size_t end = all.find('\0', at);
      if (end == std::string::npos) break;
      args.push_back(all.substr(at, end - at));
      at = end + 1;
    }
    if (!args.empty()) args.erase(args.begin());
    return args;
  }
  TempDir tmp_{"make_run"};
  ScopedEnv env_;
  std::string fake_, echo_out_;
};

TEST_F(MakeRunTest, RomPathReachesTheProgramAsOneArgument) {
  const std::string roms[] = {"path with spaces.sfc", "/games/it's \"odd\" $HOME `x` ;|&.sfc", "plain.sfc"};
  for (const std::string &rom : roms) {
    SCOPED_TRACE(rom);
    std::remove(echo_out_.c_str());
    const MakeRun r = RunMake(tmp_, KVL_ARGV_ECHO, &rom);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(EchoedArgs(), std::vector<std::string>{rom});
  }
  // Without a ROM the program gets no argument and looks for its cached one.
  std::remove(echo_out_.c_str());
  const MakeRun r = RunMake(tmp_, KVL_ARGV_ECHO, nullptr);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(file_exists(echo_out_));
  EXPECT_EQ(EchoedArgs(), std::vector<std::string>{});
}

TEST_F(MakeRunTest, WithoutRomTheRuleSaysHowToGiveOne) {
  struct Case {
    const char *fake_exit;
    bool with_rom;
    int make_exit;
    bool hint;
  };
  const Case cases[] = {
      {"1", false, 0, true},   // no ROM found: the usage, then the hint
      {"0", false, 0, false},  // a cached ROM played
      {"3", false, 2, false},  // another failure stays a failure
      {"1", true, 2, false},   // the given ROM failed: make says so
  };
  const std::string rom = "my rom.sfc";
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "exit " << c.fake_exit << (c.with_rom ? " with ROM" : " without ROM"));
    ScopedEnv exit_code("FAKE_EXIT", c.fake_exit);
    const MakeRun r = RunMake(tmp_, fake_, c.with_rom ? &rom : nullptr);
    EXPECT_EQ(r.exit_code, c.make_exit) << r.output;
    EXPECT_NE(r.output.find("usage: korvalen [rom]"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("make run ROM=/path/to/korvalen.sfc") != std::string::npos, c.hint) << r.output;
    EXPECT_EQ(r.output.find("Error 1") != std::string::npos, c.with_rom) << r.output;
  }
}

// OWN_ROM=1 hands the ROM to the configure step as the image to translate,
// as one shell word (the recipe quotes the variable the path travels in),
// OWN_ROM=0 empties the setting, and without OWN_ROM the configure leaves
// the build's setting as it is. OWN_ROM=1 without a ROM says how to give
// one and builds nothing.
TEST_F(MakeRunTest, OwnRomReachesTheConfigureStep) {
  struct Case {
    const char *own_rom;  // null: not given
    bool with_rom;
    int make_exit;
    const char *configure_has;  // null: no configure line at all
    bool names_guest_rom;
  };
  const Case cases[] = {
      {"1", true, 0, "\"-DKVL_GUEST_ROM:FILEPATH=$KVL_RUN_ROM\"", true},
      {"0", true, 0, " -DKVL_GUEST_ROM:FILEPATH=", true},
      {nullptr, true, 0, "-DKVL_BUILD_TESTS=OFF", false},
      {"1", false, 2, nullptr, false},
  };
  const std::string rom = "my games/it's.sfc";
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "OWN_ROM=" << (c.own_rom ? c.own_rom : "(none)")
                                    << (c.with_rom ? " with ROM" : " without ROM"));
    std::vector<std::string> args = {"make", "--no-print-directory", "-C", KVL_SOURCE_DIR, "build-release"};
    if (c.with_rom) {
      args.push_back("-n");
      args.push_back("ROM=" + rom);
    }
    if (c.own_rom) args.push_back(std::string("OWN_ROM=") + c.own_rom);
    const MakeRun r = RunMake(tmp_, "", nullptr, args);
    EXPECT_EQ(r.exit_code, c.make_exit) << r.output;
    const size_t at = r.output.find("configure cmake ");
    if (!c.configure_has) {
      EXPECT_EQ(at, std::string::npos) << r.output;
      EXPECT_NE(r.output.find("make run ROM=/path/to/korvalen.sfc OWN_ROM=1"), std::string::npos) << r.output;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << r.output;
    const std::string line = r.output.substr(at, r.output.find('\n', at) - at);
    EXPECT_NE(line.find(c.configure_has), std::string::npos) << line;
    EXPECT_EQ(line.find("KVL_GUEST_ROM") != std::string::npos, c.names_guest_rom) << line;
  }
}

}  // namespace

// The game rebuild host over a scratch project tree: a fake generator that
// prints progress records and exits with each code the host tells apart, a
// fake cmake that writes down its arguments, a fake curl that serves release
// data and an archive, and hostile paths in the tree's name.
//
// Sections, in file order: Wiring the launcher and the generator's run;
// Versions, records and archive names; Hostile paths and failed builds;
// Toolchain packs; Two processes and one pack cache.
#include <gtest/gtest.h>

#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/codegen_host.h"
#include "host/codegen_host_internal.h"
#include "launcher/model/launcher_records.h"
#include "platform/crc32.h"
#include "platform/file_lock.h"
#include "platform/platform.h"
#include "platform/sha256.h"
#include "runtime/program_module.h"
#include "services/host_paths.h"
#include "relaunch_double.h"
#include "support/bounded_child.h"
#include "support/test_files.h"


namespace {

bool write_exec(const std::string &path, const std::string &text) {
  return write_text_file(path, text) && chmod(path.c_str(), 0755) == 0;
}

// Prints what FAKE_GEN_MODE asks for, after writing its arguments (one a
// line) to FAKE_GEN_ARGS.
const char kFakeGenerator[] = R"(import os, sys
with open(os.environ["FAKE_GEN_ARGS"], "w") as fh:
    fh.write("\n".join(sys.argv[1:]) + "\n")
mode = os.environ.get("FAKE_GEN_MODE", "ok")
out = sys.stdout
if mode == "ok":
    out.write('{"event":"phase","phase":"scan","pct":0.25}\n')
    out.write('{"event":"phase","message":"Translating","pct": 0.5,"phase":"tr"}\r\n')
    out.write('plain log line\n')
    out.write('{"event":"log","message":"tab\\there \\u0041\\u00e9 \\u12 \\q"}\n')
    out.write('{"event":"progress","message":"ignored","pct":0.9}\n')
    out.write('{"event":"phase","phase":"write","pct":"x"}\n')
    out.write('{"event":"error","message":""}\n')
    out.write('{"event":"phase","message":"almost","pct":0.75}')  # no line end
    sys.exit(0)
if mode == "fail":
    out.write("first error: one\n")
    out.write("file still dirty after 100 tries\n")
    out.write('{"event":"error","message":"fatal: two"}\n')
    out.write("all fine here\n")
    out.write("ninja: build stopped: subcommand failed.\n")
    sys.exit(1)
if mode == "wrongdump":
    out.write("error: digest differs\n")
    sys.exit(3)
sys.exit(int(mode))
)";

// Writes its arguments, one a line, to the file FAKE_CMAKE_LOG.
const char kFakeCmake[] = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >>\"$FAKE_CMAKE_LOG\"\n"
                          "printf '%s\\n' '--' >>\"$FAKE_CMAKE_LOG\"\necho built-output\n";

struct Call {
  float fraction;
  std::string text;  // "(null)" for none
  bool operator==(const Call &o) const { return fraction == o.fraction && text == o.text; }
};
std::ostream &operator<<(std::ostream &os, const Call &c) { return os << "{" << c.fraction << ", " << c.text << "}"; }

void record(void *user, float fraction, const char *text) {
  static_cast<std::vector<Call> *>(user)->push_back({fraction, text ? text : "(null)"});
}

long dead_pid() {
  const long pid = platform_spawn({"true"});
  platform_wait(pid);
  return pid;
}

class CodegenHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program seems to live outside any tree.
    tarvex_exe_path_override((tmp_.path + "/bin/game").c_str());
    Make("proj");
  }
  void TearDown() override {
    tarvex_exe_path_override(nullptr);
    codegen_host_reset();
    g_relaunch_program.clear();
  }
  // A project tree under a directory of the given name.
  void Make(const std::string &name) {
    root_ = tmp_.path + "/" + name;
    build_ = root_ + "/out dir";
    bin_ = tmp_.path + "/bin";
    ASSERT_EQ(system(("mkdir -p '" + bin_ + "'").c_str()), 0);
    ASSERT_TRUE(platform_make_dir(root_));
    for (const char *d : {"/tools", "/tools/recomp", "/generated", "/generated/config"})
      ASSERT_TRUE(platform_make_dir(root_ + d));
    ASSERT_TRUE(write_text_file(root_ + "/tools/recomp/recomp.py", kFakeGenerator));
    ASSERT_TRUE(write_text_file(root_ + "/generated/CMakeLists.txt", "# marker\n"));
    ASSERT_TRUE(write_exec(bin_ + "/cmake", kFakeCmake));
    rom_ = tmp_.path + "/game.sfc";
    ASSERT_TRUE(write_text_file(rom_, std::string(0x8000, '\x5a')));
    const char *path = getenv("PATH");
    env_.Set("PATH", (bin_ + ":" + (path ? path : "/usr/bin:/bin")).c_str());
    env_.Set("TARVEX_PROJECT_ROOT", root_.c_str());
    env_.Set("TARVEX_BUILD_DIR", build_.c_str());
    env_.Set("TARVEX_FORCE_SETUP", nullptr);
    env_.Set("VELMORA_TOOLCHAIN_DIR", nullptr);
    env_.Set("VELMORA_TOOLCHAIN_CACHE", (tmp_.path + "/cache").c_str());
    // A pack changes these for the whole process.
    for (const char *v : {"CMAKE", "PYTHON", "CC", "CXX", "SDL3_DIR", "ZLIB_ROOT", "PYTHONNOUSERSITE"}) env_.Set(v, nullptr);
    env_.Set("FAKE_GEN_ARGS", (tmp_.path + "/gen_args").c_str());
    env_.Set("FAKE_CMAKE_LOG", (tmp_.path + "/cmake_log").c_str());
  }
  CodegenHostConfig Config() const {
    CodegenHostConfig c{};
    c.display_name = "Korvalen";
    c.cmake_target = "game";
    c.exe_name = "game";
    c.built_tree = "";
    c.config_path = config_path_.empty() ? nullptr : config_path_.c_str();
    return c;
  }
  void Apply() {
    const CodegenHostConfig c = Config();
    launcher_ = RecompLauncherCConfig{};
    tarvex_codegen_host_apply(&launcher_, &c);
  }
  int Generate(const char *mode, std::string *err, std::vector<Call> *calls) {
    env_.Set("FAKE_GEN_MODE", mode);
    char out[512] = "", e[1024] = "";
    testing::internal::CaptureStderr();
    const int r = host_prepare_generate(rom_.c_str(), out, sizeof out, e, sizeof e, record, calls);
    stderr_ = testing::internal::GetCapturedStderr();
    *err = e;
    if (r) { EXPECT_EQ(std::string(out), rom_); }
    return r;
  }

  TempDir tmp_{"codegen"};
  ScopedEnv env_;
  std::string root_, build_, bin_, rom_, stderr_;
  std::string config_path_;  // the run's configuration file handed to apply; empty: none
  RecompLauncherCConfig launcher_{};
};

// ---- Wiring the launcher and the generator's run ----

TEST_F(CodegenHostTest, WiresTheLauncherInsideAProjectTreeOnly) {
  Apply();
  CodegenHostState s = codegen_host_state();
  ASSERT_TRUE(s.ready);
  EXPECT_EQ(s.project_root, root_);
  EXPECT_EQ(s.build_dir, build_);
  EXPECT_EQ(s.exe_path, build_ + "/game");
  EXPECT_EQ(s.cmake, bin_ + "/cmake");
  EXPECT_EQ(launcher_.rebuild_services, 1);
  EXPECT_EQ(launcher_.toolchain_services, 1);
  EXPECT_EQ(launcher_.generate_offered, 1);
  EXPECT_EQ(launcher_.generate, host_prepare_generate);
  EXPECT_EQ(launcher_.rebuild, host_rebuild_game);
  EXPECT_EQ(launcher_.rebuild_offered, 1);
  EXPECT_EQ(launcher_.rebuild_relaunches, 1);
  EXPECT_EQ(launcher_.toolchain_ready, host_toolchain_is_ready);
  EXPECT_STREQ(launcher_.generate_title, "2. Generate C sources & rebuild");
  EXPECT_STREQ(launcher_.rebuild_label, "Generate & rebuild…");
  EXPECT_STREQ(launcher_.generate_done_status, "Sources ready — building…");
  // No generated tree yet: setup is required.
  EXPECT_EQ(launcher_.setup_required, 1);
  EXPECT_EQ(launcher_.setup_required_again, 1);

  // With the tree's probe present, only a forcing variable asks for setup.
  ASSERT_EQ(system(("mkdir -p '" + build_ + "/generated/tree'").c_str()), 0);
  ASSERT_TRUE(write_text_file(build_ + "/generated/tree/dispatch_v2.cpp", "//\n"));
  for (const auto &[value, setup] : std::vector<std::pair<const char *, int>>{
           {nullptr, 0}, {"", 0}, {"0", 0}, {"0yes", 0}, {"1", 1}, {"yes", 1}}) {
    SCOPED_TRACE(value ? value : "(unset)");
    env_.Set("TARVEX_FORCE_SETUP", value);
    Apply();
    EXPECT_EQ(launcher_.setup_required, setup);
  }
  env_.Set("TARVEX_FORCE_SETUP", nullptr);
  CodegenHostConfig c = Config();
  EXPECT_EQ(tarvex_codegen_host_sources_missing(&c), 0);

  // Without the build-directory variable the project's build folder is used.
  env_.Set("TARVEX_BUILD_DIR", nullptr);
  Apply();
  EXPECT_EQ(codegen_host_state().build_dir, root_ + "/build");

  // Outside any tree (no variable, no built-from tree, a scratch working
  // directory): nothing is wired.
  env_.Set("TARVEX_PROJECT_ROOT", nullptr);
  CwdGuard cwd;
  ASSERT_EQ(chdir(tmp_.path.c_str()), 0);
  Apply();
  EXPECT_FALSE(codegen_host_state().ready);
  EXPECT_EQ(launcher_.rebuild_services, 0);
  EXPECT_EQ(launcher_.generate, nullptr);
  // A working directory a few levels inside the tree finds it.
  ASSERT_EQ(system(("mkdir -p '" + root_ + "/a/b/c'").c_str()), 0);
  ASSERT_EQ(chdir((root_ + "/a/b/c").c_str()), 0);
  Apply();
  EXPECT_TRUE(codegen_host_state().ready);
  EXPECT_EQ(codegen_host_state().project_root, root_);
  // A tree without the marker is no project tree.
  remove((root_ + "/generated/CMakeLists.txt").c_str());
  Apply();
  EXPECT_FALSE(codegen_host_state().ready);
}

// A program whose build compiled a generated tree into it plays without that
// tree's files: their absence asks for no setup, and only the forcing
// variable opens the setup wizard over its launcher.
TEST_F(CodegenHostTest, AProgramCarryingItsGeneratedCodeAsksForNoSetup) {
  Apply();
  ASSERT_EQ(launcher_.setup_required, 1);  // no tree and no generated program yet
  static const DispatchEntry kEntry{};
  static SnesProgramModule module{};
  module.id = "main";
  module.dispatch = &kEntry;
  module.dispatch_count = 1;
  ASSERT_EQ(snes_program_module_register(&module), 1);
  for (const auto &[value, setup] : std::vector<std::pair<const char *, int>>{{nullptr, 0}, {"0", 0}, {"1", 1}}) {
    SCOPED_TRACE(value ? value : "(unset)");
    env_.Set("TARVEX_FORCE_SETUP", value);
    Apply();
    EXPECT_TRUE(codegen_host_state().ready);
    EXPECT_EQ(launcher_.setup_required, setup);
    EXPECT_EQ(launcher_.setup_required_again, setup);
    EXPECT_EQ(launcher_.generate, host_prepare_generate);  // the rebuild entries stay
  }
}

TEST_F(CodegenHostTest, AutowireTakesTheProgramsNameAndItsOwnBuildDirectory) {
  env_.Set("TARVEX_BUILD_DIR", nullptr);
  RecompLauncherCConfig c{};
  tarvex_codegen_host_autowire(&c, "Korvalen");
  EXPECT_EQ(codegen_host_state().build_dir, root_ + "/build");
  // A program that lies in a configured build directory is rebuilt there.
  ASSERT_TRUE(write_text_file(bin_ + "/CMakeCache.txt", "# cache\n"));
  c = RecompLauncherCConfig{};
  tarvex_codegen_host_autowire(&c, "Korvalen");
  const CodegenHostState s = codegen_host_state();
  ASSERT_TRUE(s.ready);
  EXPECT_EQ(s.build_dir, bin_ + "/");
  EXPECT_EQ(s.exe_path, bin_ + "/game");
  EXPECT_EQ(c.rebuild, host_rebuild_game);
  // Without a descriptor nothing is applied.
  codegen_host_reset();
  tarvex_codegen_host_autowire(nullptr, "Korvalen");
  EXPECT_FALSE(codegen_host_state().ready);
}

TEST_F(CodegenHostTest, GeneratorProgressReachesTheCallbackInOrder) {
  Apply();
  std::string err;
  std::vector<Call> calls;
  ASSERT_EQ(Generate("ok", &err, &calls), 1) << err;
  const std::vector<Call> want = {
      {0.02f, "Starting tarvex generate…"},
      {0.25f, "scan"},
      {0.5f, "Translating"},
      {-1.0f, "tab\there A? ? q"},
      {-1.0f, "write"},
      {0.75f, "almost"},
      {1.0f, "Generate complete"},
  };
  EXPECT_EQ(calls, want);
  // The generator ran in the tree with the project's configuration and
  // wrote into the build directory.
  EXPECT_EQ(lines_of(read_text_file(tmp_.path + "/gen_args")),
            (std::vector<std::string>{"--rom", rom_, "--config", "generated/config", "--out",
                                      build_ + "/generated/tree", "--json-progress"}));
  // Log lines go to standard error and to the rebuild log.
  EXPECT_NE(stderr_.find("tarvex-codegen: ==== tarvex generate ====\n"), std::string::npos);
  EXPECT_NE(stderr_.find("  plain log line\n"), std::string::npos);
  const std::string log = read_text_file(build_ + "/tarvex_rebuild.log");
  EXPECT_NE(log.find("\n==== tarvex generate ====\nplain log line\ntab\there A? ? q\n"), std::string::npos) << log;
}

TEST_F(CodegenHostTest, FailuresCarryTheirHintErrorLinesAndLog) {
  Apply();
  const std::string log = build_ + "/tarvex_rebuild.log";
  const std::string hint =
      "Files in this folder are dated in the future (zip from another time zone). In this folder run: find . -exec "
      "touch {} +";
  struct Case {
    const char *mode;
    std::string text;
  };
  const Case cases[] = {
      {"fail", "tarvex generate failed (exit 1).\n" + hint + "\nninja: build stopped: subcommand failed.\nfatal: two"
                   "\nLog: " + log},
      {"wrongdump", "ROM verification failed (wrong dump)."},
      {"7", "tarvex generate failed (exit 7).\nLog: " + log},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    std::string err;
    std::vector<Call> calls;
    EXPECT_EQ(Generate(c.mode, &err, &calls), 0);
    EXPECT_EQ(err, c.text);
  }
  // Standard error lists every remembered line, oldest first.
  std::string err;
  std::vector<Call> calls;
  Generate("fail", &err, &calls);
  EXPECT_NE(stderr_.find("tarvex-codegen: tarvex generate failed (exit 1)\ntarvex-codegen: " + hint +
                         "\ntarvex-codegen:   first error: one\ntarvex-codegen:   fatal: two\n"
                         "tarvex-codegen:   ninja: build stopped: subcommand failed.\n"
                         "tarvex-codegen: full log: " + log + "\n"),
            std::string::npos)
      << stderr_;
  // A part goes in only while the text so far leaves room for it.
  env_.Set("FAKE_GEN_MODE", "fail");
  char small[40];
  testing::internal::CaptureStderr();
  EXPECT_EQ(host_prepare_generate(rom_.c_str(), nullptr, 0, small, sizeof small, record, &calls), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(small, "tarvex generate failed (exit 1).");
}

TEST_F(CodegenHostTest, TheRingKeepsTheLastSixErrorLines) {
  Apply();
  for (int i = 0; i < 9; i++) codegen_handle_output_line(("error " + std::to_string(i)).c_str(), record, nullptr);
  codegen_handle_output_line("nothing to see", record, nullptr);
  EXPECT_EQ(codegen_host_state().error_count, 6);
}

TEST_F(CodegenHostTest, RomIsVerifiedBeforeTheGeneratorRuns) {
  CodegenHostConfig c = Config();
  std::vector<uint8_t> bytes = read_file_bytes(rom_);
  uint8_t d[32];
  char hex[65];
  sha256_compute(bytes.data(), bytes.size(), d);
  rom_digest_hex(d, hex);
  const std::string good = hex;
  const std::string bad = std::string(64, '0');
  for (const auto &[sha, ok] : std::vector<std::pair<std::string, int>>{{good, 1}, {bad, 0}}) {
    c.expected_sha256 = sha.c_str();
    tarvex_codegen_host_apply(&launcher_, &c);
    remove((tmp_.path + "/gen_args").c_str());
    std::string err;
    std::vector<Call> calls;
    EXPECT_EQ(Generate("ok", &err, &calls), ok);
    char why[160];
    EXPECT_EQ(host_generate_check(rom_.c_str(), why, sizeof why), ok);
    if (!ok) {
      EXPECT_STREQ(why, "ROM verification failed (wrong dump).");
      EXPECT_EQ(err, "ROM verification failed (wrong dump).");
      EXPECT_FALSE(file_exists(tmp_.path + "/gen_args")) << "the generator must not run on a wrong dump";
    }
  }
  char hex8[9];
  snprintf(hex8, sizeof hex8, "%08X", crc32_compute(bytes.data(), bytes.size()));
  c.expected_sha256 = nullptr;
  c.expected_crc32 = hex8;
  tarvex_codegen_host_apply(&launcher_, &c);
  std::string err;
  std::vector<Call> calls;
  EXPECT_EQ(Generate("ok", &err, &calls), 1) << err;
}

TEST_F(CodegenHostTest, TheGeneratorGetsTheBuildsSizeCheckAndAWrongSizeNeverStartsIt) {
  // The launcher's rebuild host checks what the build's generation step
  // checks: a file of another size (a 32 KiB cartridge against the 2 MiB the
  // configuration describes) is refused at once in one line, and the
  // generator is handed the same --expect-size.
  CodegenHostConfig c = Config();
  struct Case {
    uint64_t expected;
    int ok;
    const char *error;
  } cases[] = {
      {0x200000, 0, "Wrong ROM: 32768 bytes, expected 2097152 (not this game's ROM)."},
      {0x8000, 1, ""},
      {0, 1, ""},  // no size declared: the generator checks none either
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.expected);
    c.expected_size = k.expected;
    tarvex_codegen_host_apply(&launcher_, &c);
    // The launcher asks the same check when the file is chosen.
    ASSERT_EQ(launcher_.generate_check, host_generate_check);
    char why[160];
    EXPECT_EQ(launcher_.generate_check(rom_.c_str(), why, sizeof why), k.ok);
    EXPECT_STREQ(why, k.error);
    remove((tmp_.path + "/gen_args").c_str());
    std::string err;
    std::vector<Call> calls;
    EXPECT_EQ(Generate("ok", &err, &calls), k.ok) << err;
    EXPECT_EQ(err, k.error);
    if (!k.ok) {
      EXPECT_FALSE(file_exists(tmp_.path + "/gen_args")) << "the generator must not run on a wrong-sized file";
      EXPECT_NE(stderr_.find(std::string("tarvex-codegen: ") + k.error + "\n"), std::string::npos) << stderr_;
      continue;
    }
    std::vector<std::string> want{"--rom", rom_, "--config", "generated/config", "--out", build_ + "/generated/tree"};
    if (k.expected) {
      want.push_back("--expect-size");
      want.push_back(std::to_string(k.expected));
    }
    want.push_back("--json-progress");
    EXPECT_EQ(lines_of(read_text_file(tmp_.path + "/gen_args")), want);
  }
}

// ---- Versions, records and archive names ----

TEST(CodegenVersion, CompareTable) {
  struct Case {
    const char *installed, *tag;
    int newer;
  };
  const Case cases[] = {
      {"v1.2", "1.10", 1}, {"1.2", "1.2", 0},   {"1.2", "1.2.1", 1}, {"1.3", "1.2.9", 0}, {"V2", "v2", 0},
      {"", "", 0},         {"v", "V", 0},       {"1.2.1", "1.2", 0}, {"", "1", 1},        {"1", "", 0},
      {"0.9", "1.0", 1},   {"1.0", "0.9", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(codegen_version_newer(c.installed, c.tag), c.newer) << c.installed << " vs " << c.tag;
}

TEST(CodegenRecords, StringValuesAndTheirEscapes) {
  char out[16];
  EXPECT_TRUE(codegen_json_string(R"({"a":"x\"y\\z"})", "a", out, sizeof out));
  EXPECT_STREQ(out, "x\"y\\z");
  // The key must be followed directly by a colon and a quote.
  EXPECT_FALSE(codegen_json_string(R"({"a": "x"})", "a", out, sizeof out));
  EXPECT_TRUE(codegen_json_string(R"({"m":"\b\f\n\r\t\u007e\u007F\u0020"})", "m", out, sizeof out));
  EXPECT_STREQ(out, "\b\f\n\r\t~? ");
  // Values are cut to the buffer.
  EXPECT_TRUE(codegen_json_string(R"({"m":"0123456789abcdefghij"})", "m", out, 8));
  EXPECT_STREQ(out, "0123456");
}

TEST(CodegenArchive, MemberNames) {
  for (const char *ok : {"bin/cmake", "pack/bin/clang++", "a..b/c", "./x", "dir/"}) EXPECT_TRUE(codegen_member_name_ok(ok)) << ok;
  for (const char *bad : {"", "/etc/passwd", "../up", "a/../../b", "a/..", "C:/x", "a\\b", "x\ny"})
    EXPECT_FALSE(codegen_member_name_ok(bad)) << bad;
}

// ---- Hostile paths and failed builds ----

// The rebuild script takes every value as a quoted literal: a tree whose
// name holds quotes, $, ;, & and blanks reaches CMake unchanged, and the
// rebuilt program is started with the launcher option and the run's
// configuration file (whose folder is the run's directory).
TEST_F(CodegenHostTest, HostilePathsReachCmakeIntactAndTheProgramRestarts) {
  Make("we'ird \"q\" $HOME; & `id` 100% x");
  config_path_ = tmp_.path + "/run 'dir' $PWD/config.ini";
  Apply();
  ASSERT_TRUE(codegen_host_state().ready);
  rom_ = tmp_.path + "/my $rom; & 'it'.sfc";
  ASSERT_TRUE(write_text_file(rom_, std::string(0x8000, '\x5a')));
  std::string err;
  std::vector<Call> calls;
  ASSERT_EQ(Generate("ok", &err, &calls), 1) << err;
  EXPECT_EQ(lines_of(read_text_file(tmp_.path + "/gen_args"))[1], rom_);

  char script[512], e[256];
  calls.clear();
  ASSERT_EQ(host_rebuild_game(rom_.c_str(), script, sizeof script, e, sizeof e, record, &calls), 1) << e;
  EXPECT_EQ(std::string(script), build_ + "/recomp_deferred_rebuild.sh");
  EXPECT_EQ(calls, (std::vector<Call>{{0.40f, "Scheduling Linux rebuild after exit…"},
                                      {1.0f, "Exiting so Linux can rebuild safely…"}}));
  EXPECT_TRUE(codegen_host_state().relaunch_is_helper);
  // The script waits for the process that wrote it: here one that has ended.
  ASSERT_EQ(codegen_write_rebuild_script(script, dead_pid(), e, sizeof e), 1) << e;
  ASSERT_TRUE(write_exec(build_ + "/game", "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" >\"$FAKE_CMAKE_LOG.exe\"\n"));

  // The relaunch starts the helper in the tree and leaves rom.cfg behind.
  g_relaunch_program = script;
  CwdGuard cwd;
  ASSERT_EQ(chdir(tmp_.path.c_str()), 0);
  long pid = -1;
  testing::internal::CaptureStderr();
  ASSERT_EQ(codegen_relaunch_start(rom_.c_str(), &pid), 1);
  EXPECT_EQ(platform_wait(pid), 0);
  const std::string err_text = testing::internal::GetCapturedStderr();
  EXPECT_NE(err_text.find("tarvex-codegen: starting deferred rebuild helper\n"), std::string::npos);
  EXPECT_EQ(read_text_file(tmp_.path + "/rom.cfg"), rom_ + "\n");

  const std::vector<std::string> args = lines_of(read_text_file(tmp_.path + "/cmake_log"));
  std::string ninja;
  ASSERT_TRUE(platform_find_program("ninja", &ninja));
  const std::vector<std::string> want = {"-S", root_, "-B", build_, "-DKVL_GUEST_ROM=" + rom_, "-G", "Ninja",
                                         "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_MAKE_PROGRAM=" + ninja, "--",
                                         "--build", build_, "--parallel", "--target", "game", "--"};
  EXPECT_EQ(args, want);
  EXPECT_NE(read_text_file(build_ + "/tarvex_rebuild.log").find("built-output\n"), std::string::npos);
  EXPECT_EQ(lines_of(read_text_file(tmp_.path + "/cmake_log.exe")),
            (std::vector<std::string>{root_, "--launcher", "--config", config_path_}));

  // A program the launcher names that is not this run's helper is not
  // started as one.
  g_relaunch_program = tmp_.path + "/other.sh";
  testing::internal::CaptureStderr();
  EXPECT_EQ(codegen_relaunch_start(nullptr, &pid), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("relaunch requested but no path"), std::string::npos);
}

// The program the launcher kept, started without the rebuild script, gets
// the run's configuration file too, as an absolute path (it starts in the
// project tree): the one the run was given, else config.ini of the run's
// directory. Without it the new program settles in its own folder, with
// other settings and saves.
TEST_F(CodegenHostTest, TheRelaunchHandsOnTheRunsConfigurationFile) {
  const std::string run = tmp_.path + "/run dir";
  ASSERT_TRUE(platform_make_dir(run));
  CwdGuard cwd;
  ASSERT_EQ(chdir(run.c_str()), 0);
  tarvex_run_dir_set(run.c_str());
  const std::string program = tmp_.path + "/kept program";
  ASSERT_TRUE(write_exec(program, "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" >\"$FAKE_CMAKE_LOG.exe\"\n"));
  const struct {
    const char *given;
    std::string want;
  } cases[] = {
      {"/elsewhere/my settings.ini", "/elsewhere/my settings.ini"},
      {"settings/my.ini", run + "/settings/my.ini"},
      {nullptr, run + "/config.ini"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.given ? c.given : "(none given)");
    config_path_ = c.given ? c.given : "";
    Apply();
    EXPECT_EQ(codegen_host_state().config_path, c.want);
    EXPECT_FALSE(codegen_host_state().relaunch_is_helper);
    g_relaunch_program = program;
    remove((tmp_.path + "/cmake_log.exe").c_str());
    long pid = -1;
    testing::internal::CaptureStderr();
    ASSERT_EQ(codegen_relaunch_start(nullptr, &pid), 1);
    EXPECT_EQ(platform_wait(pid), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("tarvex-codegen: relaunching " + program), std::string::npos);
    EXPECT_EQ(lines_of(read_text_file(tmp_.path + "/cmake_log.exe")),
              (std::vector<std::string>{root_, "--launcher", "--config", c.want}));
  }
  tarvex_run_dir_set(nullptr);
}

TEST_F(CodegenHostTest, AFailedBuildStopsBeforeTheProgramStarts) {
  Apply();
  ASSERT_TRUE(write_exec(bin_ + "/cmake", "#!/bin/sh\n[ \"$1\" = --build ] && { echo 'ninja: build stopped'; exit 1; }\nexit 0\n"));
  char script[512], e[256];
  std::vector<Call> calls;
  platform_make_dir(build_);
  ASSERT_EQ(host_rebuild_game(rom_.c_str(), script, sizeof script, e, sizeof e, record, &calls), 1) << e;
  ASSERT_EQ(codegen_write_rebuild_script(script, dead_pid(), e, sizeof e), 1);
  ASSERT_TRUE(write_exec(build_ + "/game", "#!/bin/sh\ntouch \"$FAKE_CMAKE_LOG.started\"\n"));
  PlatformSpawnOptions o;
  o.quiet = true;
  EXPECT_EQ(platform_wait(platform_spawn_with({"/bin/sh", script}, o)), 1);
  EXPECT_FALSE(file_exists(tmp_.path + "/cmake_log.started"));
  EXPECT_NE(read_text_file(build_ + "/tarvex_rebuild.log").find("ninja: build stopped"), std::string::npos);
}

// ---- Toolchain packs ----

// A zip of stored members; a member with a link target is a symbolic link.
// The other fields make the faults an archive can carry: the system named as
// its maker, a wrong CRC (the unpacker stops there), another name in the
// local header, and a Unicode path field naming another file.
struct ZipMember {
  std::string name, data;
  bool link = false;
  unsigned host = 3;
  bool bad_crc = false;
  std::string local_name, unicode_name;
  unsigned mode = 0;  // the Unix mode with its type bits; 0: from the name
};

void put16(std::string &s, uint32_t v) { s += (char)(v & 0xFF), s += (char)(v >> 8 & 0xFF); }
void put32(std::string &s, uint32_t v) { put16(s, v & 0xFFFF), put16(s, v >> 16); }

// count_delta changes the entry count the end record gives.
std::string make_zip(const std::vector<ZipMember> &members, int count_delta = 0) {
  std::string out, dir;
  for (const ZipMember &m : members) {
    const uint32_t crc = crc32_compute(m.data.data(), m.data.size()) ^ (m.bad_crc ? 1u : 0u);
    const uint32_t at = (uint32_t)out.size();
    const std::string local = m.local_name.empty() ? m.name : m.local_name;
    std::string extra;
    if (!m.unicode_name.empty()) {
      put16(extra, 0x7075), put16(extra, (uint32_t)(5 + m.unicode_name.size())), extra += '\x01';
      put32(extra, crc32_compute(m.name.data(), m.name.size())), extra += m.unicode_name;
    }
    put32(out, 0x04034b50), put16(out, 10), put16(out, 0), put16(out, 0), put32(out, 0), put32(out, crc);
    put32(out, (uint32_t)m.data.size()), put32(out, (uint32_t)m.data.size()), put16(out, (uint32_t)local.size());
    put16(out, (uint32_t)extra.size());
    out += local + extra + m.data;
    const uint32_t mode = m.mode ? m.mode : m.link ? 0120777u : (m.name.back() == '/' ? 040755u : 0100755u);
    put32(dir, 0x02014b50), put16(dir, m.host << 8 | 30), put16(dir, 10), put16(dir, 0), put16(dir, 0), put32(dir, 0);
    put32(dir, crc), put32(dir, (uint32_t)m.data.size()), put32(dir, (uint32_t)m.data.size());
    put16(dir, (uint32_t)m.name.size()), put16(dir, (uint32_t)extra.size()), put16(dir, 0), put16(dir, 0), put16(dir, 0);
    put32(dir, mode << 16), put32(dir, at);
    dir += m.name + extra;
  }
  const uint32_t dir_at = (uint32_t)out.size(), count = (uint32_t)((int)members.size() + count_delta);
  out += dir;
  put32(out, 0x06054b50), put16(out, 0), put16(out, 0), put16(out, count);
  put16(out, count), put32(out, (uint32_t)dir.size()), put32(out, dir_at), put16(out, 0);
  return out;
}

// One ustar member with its end blocks: what GNU tar finds when it scans a
// zip for tar headers.
std::string tar_member(const std::string &name, const std::string &data) {
  std::string h(512, '\0');
  auto put = [&h](size_t at, const std::string &v) { h.replace(at, v.size(), v); };
  char size[12];
  snprintf(size, sizeof size, "%011o", (unsigned)data.size());
  put(0, name), put(100, "0000644"), put(108, "0000000"), put(116, "0000000"), put(124, size);
  put(136, "00000000000"), put(148, "        "), put(156, "0"), put(257, "ustar"), put(263, "00");
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  char check[8];
  snprintf(check, sizeof check, "%06o", sum);
  put(148, check), h[154] = '\0';
  std::string body = data;
  body.resize((data.size() + 511) / 512 * 512, '\0');
  return h + body + std::string(1024, '\0');
}

const std::vector<ZipMember> kGoodPack = {
    {"bin/", ""},
    {"bin/cmake", "#!/bin/sh\nexit 0\n"},
    {"bin/ninja", "#!/bin/sh\nexit 0\n"},
    {"bin/clang", "#!/bin/sh\nexit 0\n"},
    {"bin/clang++", "clang", true},
    {"velmora-toolchain.json", "{\"version\": \"v1.2\"}\n"},
};

// A pack whose first member's data starts on a 512-byte boundary with a
// tar member hidden in it.
std::vector<ZipMember> pack_hiding_a_tar_member() {
  std::string deep = "doc/";  // 482 characters, each part short enough for a file name
  for (int i = 0; i < 9; i++) deep += std::string(49, 'a') + "/";
  deep += std::string(28, 'f');
  std::vector<ZipMember> members = {{deep, tar_member("hidden.txt", "not in the zip directory\n")}};
  members.insert(members.end(), kGoodPack.begin(), kGoodPack.end());
  return members;
}

TEST_F(CodegenHostTest, PickedZipIsCheckedBeforeItIsUnpacked) {
  Apply();
  const std::string cache = tmp_.path + "/cache";
  struct Case {
    const char *name;
    std::vector<ZipMember> members;
    bool installed;
    const char *message;
  };
  const Case cases[] = {
      {"good pack", kGoodPack, true, ""},
      {"climbs out", {{"bin/cmake", "x"}, {"../evil", "x"}}, false, "The toolchain zip holds an unsafe member: ../evil"},
      {"absolute", {{"/tmp/evil", "x"}}, false, "The toolchain zip holds an unsafe member: /tmp/evil"},
      {"link out", {{"bin/cmake", "x"}, {"bin/out", "../../..", true}}, false,
       "The toolchain zip holds an unsafe member: bin/out"},
      {"absolute link", {{"bin/cmake", "x"}, {"bin/etc", "/etc", true}}, false,
       "The toolchain zip holds an unsafe member: bin/etc"},
      {"no cmake", {{"readme.txt", "x"}}, false, "The zip did not contain a cmake-clang-v1 pack (no bin/cmake)."},
      // The unpacker stops at a member it cannot write: that member is named.
      {"member under a file", {{"bin/cmake", "x"}, {"doc", "x"}, {"doc/readme", "y"}}, false,
       "Failed to extract the toolchain zip (tar/unzip): doc/readme could not be written."},
      // Only what the zip directory lists is unpacked.
      {"tar member hidden in the data", pack_hiding_a_tar_member(), true, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string zip = tmp_.path + "/picked.zip";
    ASSERT_TRUE(write_text_file(zip, make_zip(c.members)));
    char e[256] = "";
    std::vector<Call> calls;
    const int r = host_ensure_toolchain_with_progress(2, zip.c_str(), e, sizeof e, record, &calls);
    EXPECT_EQ(r, c.installed ? 1 : 0) << e;
    if (c.installed) {
      EXPECT_TRUE(file_exists(cache + "/offline/bin/cmake"));
      // A picked zip has no digest to be checked against, and says so.
      EXPECT_EQ(calls.front(),
                (Call{0.05f, "Installing an unverified toolchain pack from zip (a picked zip has no published digest)…"}));
      EXPECT_EQ(calls.back(), (Call{1.0f, "Toolchain ready"}));
      EXPECT_EQ(codegen_host_state().cmake, cache + "/offline/bin/cmake");
      const char *dir = getenv("VELMORA_TOOLCHAIN_DIR");
      EXPECT_EQ(std::string(dir ? dir : ""), cache + "/offline");
    } else {
      EXPECT_STREQ(e, c.message);
    }
    EXPECT_FALSE(file_exists(tmp_.path + "/evil"));
    EXPECT_FALSE(file_exists("/tmp/evil"));
    EXPECT_FALSE(file_exists(cache + "/offline/hidden.txt"));
    system(("rm -rf '" + cache + "'").c_str());
  }
}

// Serves the release data for the API address and the asset otherwise,
// writing down each address and each whole argument list.
const char kFakeCurl[] = "#!/bin/sh\nprintf '%s\\n' \"$*\" >>\"$FAKE_CMAKE_LOG.curlargs\"\nout=; url=\n"
                         "while [ $# -gt 0 ]; do case \"$1\" in -o) out=$2; shift;; -*) ;; *) url=$1;; esac; shift; done\n"
                         "echo \"$url\" >>\"$FAKE_CMAKE_LOG.curl\"\n"
                         "case \"$url\" in */releases/latest) cp \"$FAKE_RELEASE\" \"$out\";; "
                         "*) cp \"$FAKE_ASSET\" \"$out\";; esac\n";

// Release data naming the pack with the given SHA-256 digest (hex).
std::string release_json(const std::string &digest) {
  return "{\n  \"tag_name\": \"v1.10\",\n  \"assets\": [\n    {\"name\": \"other.zip\", \"browser_download_url\": "
         "\"https://dl.example/other.zip\", \"digest\": \"sha256:00\"},\n    {\n      \"name\": "
         "\"cmake-clang-v1-linux-x64.zip\",\n      \"browser_download_url\": "
         "\"https://dl.example/cmake-clang-v1-linux-x64.zip\",\n      \"digest\": \"sha256:" +
         digest + "\"\n    }\n  ]\n}\n";
}

std::string sha256_hex(const std::string &bytes) {
  uint8_t d[32];
  char hex[65];
  sha256_compute((const uint8_t *)bytes.data(), bytes.size(), d);
  rom_digest_hex(d, hex);
  return hex;
}

// Download is off without the server setting; with it, an archive whose
// digest differs from the release data's is deleted and nothing installed.
TEST_F(CodegenHostTest, DownloadedArchiveMustMatchItsPublishedDigest) {
  Apply();
  const std::string cache = tmp_.path + "/cache";
  const std::string asset = tmp_.path + "/asset.zip", release = tmp_.path + "/release.json";
  ASSERT_TRUE(write_text_file(asset, make_zip(kGoodPack)));
  ASSERT_TRUE(write_exec(bin_ + "/curl", kFakeCurl));
  env_.Set("FAKE_RELEASE", release.c_str());
  env_.Set("FAKE_ASSET", asset.c_str());
  const std::string good = sha256_hex(make_zip(kGoodPack));
  char e[512];
  std::vector<Call> calls;

  // Off: no server setting, so curl never runs.
  env_.Set("TARVEX_TOOLCHAIN_SERVER", nullptr);
  env_.Set("TARVEX_TOOLCHAIN_REPO", "velmora/toolchain");
  EXPECT_EQ(host_ensure_toolchain_with_progress(2, nullptr, e, sizeof e, record, &calls), 0);
  EXPECT_NE(std::string(e).find("Download is off"), std::string::npos) << e;
  EXPECT_FALSE(file_exists(tmp_.path + "/cmake_log.curl"));

  env_.Set("TARVEX_TOOLCHAIN_SERVER", "https://api.example/");
  ASSERT_TRUE(write_text_file(release, release_json(std::string(64, 'a'))));
  EXPECT_EQ(host_ensure_toolchain_with_progress(2, nullptr, e, sizeof e, record, &calls), 0);
  EXPECT_STREQ(e, "The toolchain download did not match its published SHA-256 digest; it was deleted.");
  EXPECT_FALSE(file_exists(cache + "/dl/cmake-clang-v1-linux-x64.zip"));
  EXPECT_FALSE(platform_is_directory(cache + "/latest"));
  EXPECT_EQ(lines_of(read_text_file(tmp_.path + "/cmake_log.curl")),
            (std::vector<std::string>{"https://api.example/repos/velmora/toolchain/releases/latest",
                                      "https://dl.example/cmake-clang-v1-linux-x64.zip"}));
  // Both requests, and any redirect they follow, are held to https.
  const std::vector<std::string> requests = lines_of(read_text_file(tmp_.path + "/cmake_log.curlargs"));
  ASSERT_EQ(requests.size(), 2u);
  for (const std::string &args : requests) {
    SCOPED_TRACE(args);
    EXPECT_EQ(args.rfind("-fsSL --proto =https --proto-redir =https ", 0), 0u);
  }

  // Release data without a digest for the asset: nothing is downloaded.
  ASSERT_TRUE(write_text_file(release, "{\"tag_name\": \"v2\", \"assets\": []}"));
  EXPECT_EQ(host_ensure_toolchain_with_progress(2, nullptr, e, sizeof e, record, &calls), 0);
  EXPECT_NE(std::string(e).find("has no cmake-clang-v1-linux-x64.zip with a SHA-256 digest"), std::string::npos);

  // The matching archive installs as "latest" and is then removed.
  ASSERT_TRUE(write_text_file(release, release_json(good)));
  calls.clear();
  ASSERT_EQ(host_ensure_toolchain_with_progress(2, nullptr, e, sizeof e, record, &calls), 1) << e;
  EXPECT_TRUE(file_exists(cache + "/latest/bin/cmake"));
  EXPECT_FALSE(file_exists(cache + "/dl/cmake-clang-v1-linux-x64.zip"));
  EXPECT_EQ(calls.front().text, "Downloading toolchain update…");
  EXPECT_EQ(calls.back(), (Call{1.0f, "Toolchain ready"}));

  // Files at the download's usual names, another process's, stay as they
  // are: each download and release fetch uses a name of its own.
  const std::string dl = cache + "/dl";
  ASSERT_TRUE(write_text_file(dl + "/cmake-clang-v1-linux-x64.zip", "another download\n"));
  ASSERT_TRUE(write_text_file(dl + "/latest.json", "another fetch\n"));
  ASSERT_EQ(host_ensure_toolchain_with_progress(2, nullptr, e, sizeof e, nullptr, nullptr), 1) << e;
  EXPECT_EQ(read_text_file(dl + "/cmake-clang-v1-linux-x64.zip"), "another download\n");
  EXPECT_EQ(read_text_file(dl + "/latest.json"), "another fetch\n");
  EXPECT_EQ(temp_files_left(dl + "/cmake-clang-v1-linux-x64.zip"), std::vector<std::string>{});
  EXPECT_EQ(temp_files_left(dl + "/latest.json"), std::vector<std::string>{});

  // The installed pack says v1.2; the release is v1.10.
  char installed[32], latest[32];
  EXPECT_EQ(host_toolchain_update_available(installed, sizeof installed, latest, sizeof latest), 1);
  EXPECT_STREQ(installed, "v1.2");
  EXPECT_STREQ(latest, "v1.10");
}

// The cache's entries, hidden ones included.
std::vector<std::string> entries_of(const std::string &dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Every refused or failed pack leaves the cache and the readiness check as
// they were: as the first pack, as a picked zip over an installed one, and
// as a downloaded update over the installed one, which stays.
TEST_F(CodegenHostTest, ARefusedOrFailedPackChangesNothing) {
  Apply();
  const std::string cache = tmp_.path + "/cache", tools = tmp_.path + "/tools";
  // No cmake on the PATH: only a pack makes the toolchain ready.
  ASSERT_TRUE(platform_make_dir(tools));
  for (const char *name : {"python3", "unzip", "cp"}) {
    std::string found;
    ASSERT_TRUE(platform_find_program(name, &found)) << name;
    ASSERT_EQ(symlink(found.c_str(), (tools + "/" + name).c_str()), 0);
  }
  ASSERT_TRUE(write_exec(tools + "/curl", kFakeCurl));
  env_.Set("PATH", tools.c_str());
  env_.Set("TARVEX_TOOLCHAIN_SERVER", "https://api.example");
  env_.Set("TARVEX_TOOLCHAIN_REPO", "velmora/toolchain");
  const std::string asset = tmp_.path + "/asset.zip", release = tmp_.path + "/release.json";
  const std::string zip = tmp_.path + "/picked.zip";
  env_.Set("FAKE_RELEASE", release.c_str());
  env_.Set("FAKE_ASSET", asset.c_str());

  auto good_pack_and = [](std::vector<ZipMember> more) {
    std::vector<ZipMember> members = kGoodPack;
    members.insert(members.end(), more.begin(), more.end());
    return members;
  };
  const std::string unsafe = "The toolchain zip holds an unsafe member: ";
  struct Case {
    const char *name;
    std::vector<ZipMember> members;
    int count_delta;
    std::string message;
  };
  const Case cases[] = {
      {"extraction fails midway", good_pack_and({{"bin/zz", "x", false, 3, true}}), 0,
       "Failed to extract the toolchain zip (tar/unzip)."},
      // The unpacker makes links for these systems too.
      {"link made by OpenVMS", good_pack_and({{"bin/out", "../../..", true, 2}}), 0, unsafe + "bin/out"},
      {"link made by Atari ST", good_pack_and({{"bin/out", "../../..", true, 5}}), 0, unsafe + "bin/out"},
      {"link made by BeOS", good_pack_and({{"bin/out", "../../..", true, 16}}), 0, unsafe + "bin/out"},
      {"link made by AtheOS", good_pack_and({{"bin/out", "../../..", true, 30}}), 0, unsafe + "bin/out"},
      {"dangling link out", good_pack_and({{"bin/out", "../../nowhere/x", true, 16}}), 0, unsafe + "bin/out"},
      {"link out through another link", good_pack_and({{"bin/here", ".", true}, {"bin/up", "here/../..", true}}), 0,
       unsafe + "bin/up"},
      {"written through a link", good_pack_and({{"bin/d", ".", true}, {"bin/d/x", "x"}}), 0, unsafe + "bin/d/x"},
      {"local header names another file", good_pack_and({{"bin/tool", "x", false, 3, false, "../evil"}}), 0,
       unsafe + "bin/tool (its local header names another file)"},
      {"Unicode path names another file", good_pack_and({{"bin/tool", "x", false, 3, false, "", "../evil"}}), 0,
       unsafe + "bin/tool"},
      {"entry count one short", good_pack_and({{"../evil", "x"}}), -1,
       unsafe + "(entry count disagrees with the zip directory)"},
      {"named twice", good_pack_and({{"bin/cmake", "x"}}), 0, unsafe + "bin/cmake"},
      {"unusable pack", {{"bin/cmake", "#!/bin/sh\nexit 0\n"}}, 0,
       "Toolchain installed but unusable: ninja was not found (no toolchain pack, none on PATH)."},
  };
  std::vector<ZipMember> old_pack = kGoodPack;
  old_pack.back().data = "{\"version\": \"v1.0\"}\n";
  enum Way { kFirstPack, kPickedOverAPack, kUpdateOverAPack };
  for (const Case &c : cases) {
    for (const Way way : {kFirstPack, kPickedOverAPack, kUpdateOverAPack}) {
      SCOPED_TRACE(std::string(c.name) + (way == kFirstPack ? ", first pack" : way == kPickedOverAPack
                                                                               ? ", picked over a pack"
                                                                               : ", update over a pack"));
      std::error_code ec;
      std::filesystem::remove_all(cache, ec);
      char e[512] = "";
      const std::string installed = cache + (way == kUpdateOverAPack ? "/latest" : "/offline");
      // The installed pack comes the way the faulty one will.
      if (way != kFirstPack) {
        ASSERT_TRUE(write_text_file(asset, make_zip(old_pack)));
        ASSERT_TRUE(write_text_file(release, release_json(sha256_hex(make_zip(old_pack)))));
        ASSERT_TRUE(write_text_file(zip, make_zip(old_pack)));
        ASSERT_EQ(host_ensure_toolchain_with_progress(2, way == kPickedOverAPack ? zip.c_str() : nullptr, e, sizeof e,
                                                      nullptr, nullptr),
                  1)
            << e;
      }
      const int ready = host_toolchain_is_ready();
      EXPECT_EQ(ready, way == kFirstPack ? 0 : 1);
      const std::vector<std::string> before = entries_of(cache);

      const std::string bytes = make_zip(c.members, c.count_delta);
      ASSERT_TRUE(write_text_file(zip, bytes));
      ASSERT_TRUE(write_text_file(asset, bytes));
      ASSERT_TRUE(write_text_file(release, release_json(sha256_hex(bytes))));
      EXPECT_EQ(host_ensure_toolchain_with_progress(2, way == kUpdateOverAPack ? nullptr : zip.c_str(), e, sizeof e,
                                                    nullptr, nullptr),
                0);
      const bool unusable_over_a_pack = c.message.find("unusable") != std::string::npos && way != kFirstPack;
      EXPECT_EQ(e, c.message + (unusable_over_a_pack ? " The previous pack was kept." : ""));
      EXPECT_EQ(host_toolchain_is_ready(), ready);
      EXPECT_EQ(entries_of(cache), before);
      if (way != kFirstPack) {
        EXPECT_EQ(read_text_file(installed + "/velmora-toolchain.json"), old_pack.back().data);
        EXPECT_TRUE(file_exists(installed + "/bin/ninja"));
      }
      EXPECT_FALSE(file_exists(tmp_.path + "/evil"));
    }
  }
}

int g_pack_stop_at = 0, g_pack_steps_seen = 0;
bool g_pack_step_fails = false;

// The step counted g_pack_stop_at ends the process (a kill) or fails.
bool pack_stop_at_step(codegen::PackStep, const std::string &) {
  if (++g_pack_steps_seen != g_pack_stop_at) return true;
  if (!g_pack_step_fails) kill(getpid(), SIGKILL);
  return false;
}

// A pack swap stopped at each step that changes the cache (each rename, each
// removal, the mark), by a kill or by the step failing, as a new usable pack
// and as an unusable one: the next start resolves a usable pack, the old one
// or the new one, and a next install that fails keeps it.
TEST_F(CodegenHostTest, ASwapCutShortAtAnyStepLeavesAPackForTheNextStart) {
  Apply();
  const std::string cache = tmp_.path + "/cache", tools = tmp_.path + "/tools", place = cache + "/offline";
  // No cmake on the PATH: only a pack makes the toolchain ready.
  ASSERT_TRUE(platform_make_dir(tools));
  for (const char *name : {"python3", "unzip"}) {
    std::string found;
    ASSERT_TRUE(platform_find_program(name, &found)) << name;
    ASSERT_EQ(symlink(found.c_str(), (tools + "/" + name).c_str()), 0);
  }
  env_.Set("PATH", tools.c_str());
  std::vector<ZipMember> old_pack = kGoodPack;
  old_pack.back().data = "{\"version\": \"v1.0\"}\n";
  const std::string old_zip = tmp_.path + "/old.zip", new_zip = tmp_.path + "/new.zip";
  const std::string unusable_zip = tmp_.path + "/unusable.zip", bad_zip = tmp_.path + "/bad.zip";
  ASSERT_TRUE(write_text_file(old_zip, make_zip(old_pack)));
  ASSERT_TRUE(write_text_file(new_zip, make_zip(kGoodPack)));
  ASSERT_TRUE(write_text_file(unusable_zip, make_zip({{"bin/cmake", "#!/bin/sh\nexit 0\n"}})));
  ASSERT_TRUE(write_text_file(bad_zip, make_zip({{"readme.txt", "x"}})));
  for (const bool usable : {true, false}) {
    for (const bool fails : {false, true}) {
      int stops = 0;
      for (int k = 1;; k++) {
        SCOPED_TRACE(std::string(usable ? "usable" : "unusable") + " new pack, " + (fails ? "failed" : "killed") +
                     " at step " + std::to_string(k));
        ASSERT_LT(k, 40);
        std::error_code ec;
        std::filesystem::remove_all(cache, ec);
        char e[512] = "";
        ASSERT_EQ(host_ensure_toolchain_with_progress(2, old_zip.c_str(), e, sizeof e, nullptr, nullptr), 1) << e;
        g_pack_stop_at = k;
        g_pack_steps_seen = 0;
        g_pack_step_fails = fails;
        const int rc = run_in_bounded_child([&] {
          codegen::set_pack_step_hook(pack_stop_at_step);
          char ce[512] = "";
          const int r =
              host_ensure_toolchain_with_progress(2, (usable ? new_zip : unusable_zip).c_str(), ce, sizeof ce, nullptr, nullptr);
          return g_pack_steps_seen < g_pack_stop_at ? 3 : r == 1 ? 0 : 1;
        }, 60);
        ASSERT_TRUE(rc == 0 || rc == 1 || rc == 3 || rc == 128 + SIGKILL) << rc;
        if (rc == 3) break;  // the run had fewer steps
        stops++;
        // The next start: a fresh module state and nothing activated.
        codegen_host_reset();
        env_.Set("VELMORA_TOOLCHAIN_DIR", nullptr);
        env_.Set("PATH", tools.c_str());
        Apply();
        EXPECT_EQ(host_toolchain_is_ready(), 1);
        EXPECT_EQ(codegen_host_state().toolchain_root, place);
        const std::string version = read_text_file(place + "/velmora-toolchain.json");
        EXPECT_TRUE(version == old_pack.back().data || (usable && version == kGoodPack.back().data)) << version;
        EXPECT_TRUE(file_exists(place + "/bin/ninja"));
        // A next install that fails keeps the pack.
        EXPECT_EQ(host_ensure_toolchain_with_progress(2, bad_zip.c_str(), e, sizeof e, nullptr, nullptr), 0);
        EXPECT_STREQ(e, "The zip did not contain a cmake-clang-v1 pack (no bin/cmake).");
        EXPECT_EQ(host_toolchain_is_ready(), 1);
        EXPECT_EQ(read_text_file(place + "/velmora-toolchain.json"), version);
        // And one that succeeds leaves nothing hidden behind.
        ASSERT_EQ(host_ensure_toolchain_with_progress(2, new_zip.c_str(), e, sizeof e, nullptr, nullptr), 1) << e;
        EXPECT_EQ(entries_of(cache), (std::vector<std::string>{"offline"}));
      }
      EXPECT_GE(stops, usable ? 6 : 8) << "every step was reached";
    }
  }
}

// The walk over an unpacked tree follows no link and judges each by where it
// leads, even when its target is missing.
TEST(CodegenArchive, UnpackedTreeHoldsOnlyLinksThatStayInside) {
  struct Case {
    const char *name;
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    bool fifo;
    bool inside;
  };
  const Case cases[] = {
      {"file link inside", {{"bin/clang++", "clang"}}, false, true},
      {"folder link inside", {{"lib64", "lib"}, {"bin/lib", "../lib64"}}, false, true},
      {"dangling link inside", {{"bin/later", "../lib/missing"}}, false, true},
      {"dangling link out", {{"bin/out", "../../nowhere/x"}}, false, false},
      {"absolute link", {{"bin/etc", "/etc"}}, false, false},
      {"out through another link", {{"bin/here", "."}, {"bin/up", "here/../.."}}, false, false},
      {"link loop", {{"bin/loop", "loop"}}, false, false},
      {"named pipe", {}, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t("tree");
    const std::string root = t.path + "/pack";
    for (const char *d : {"", "/bin", "/lib"}) ASSERT_TRUE(platform_make_dir(root + d));
    ASSERT_TRUE(write_text_file(root + "/bin/clang", "x"));
    for (const auto &[name, target] : c.links) ASSERT_EQ(symlink(target.c_str(), (root + "/" + name).c_str()), 0);
    if (c.fifo) {
      ASSERT_EQ(mkfifo((root + "/bin/pipe").c_str(), 0600), 0);
    }
    EXPECT_EQ(codegen::tree_links_inside(root), c.inside);
  }
}

TEST_F(CodegenHostTest, NoPackAndNoDownloadNamesTheMissingTool) {
  Apply();
  // A PATH with python but no cmake.
  const std::string only = tmp_.path + "/only";
  platform_make_dir(only);
  std::string python;
  ASSERT_TRUE(platform_find_program("python3", &python));
  ASSERT_EQ(symlink(python.c_str(), (only + "/python3").c_str()), 0);
  env_.Set("PATH", only.c_str());
  char e[512];
  EXPECT_EQ(host_toolchain_is_ready(), 0);
  EXPECT_EQ(host_ensure_toolchain_with_progress(0, nullptr, e, sizeof e, nullptr, nullptr), 0);
  EXPECT_STREQ(e,
               "No portable toolchain found. Enable download, pick a cmake-clang-v1 zip, or set "
               "VELMORA_TOOLCHAIN_DIR. (cmake was not found (no toolchain pack, none on PATH).)");
}

// Without the unpacker on the PATH the refusal names the tool, not a member
// that "could not be written", and nothing is unpacked.
TEST_F(CodegenHostTest, AMissingUnzipIsNamed) {
  Apply();
  const std::string only = tmp_.path + "/only", cache = tmp_.path + "/cache", zip = tmp_.path + "/picked.zip";
  ASSERT_TRUE(platform_make_dir(only));
  std::string python;
  ASSERT_TRUE(platform_find_program("python3", &python));
  ASSERT_EQ(symlink(python.c_str(), (only + "/python3").c_str()), 0);
  env_.Set("PATH", only.c_str());
  ASSERT_TRUE(write_text_file(zip, make_zip(kGoodPack)));
  char e[512] = "";
  EXPECT_EQ(host_ensure_toolchain_with_progress(2, zip.c_str(), e, sizeof e, nullptr, nullptr), 0);
  EXPECT_STREQ(e, "Failed to extract the toolchain zip: the unzip program was not found on the PATH.");
  EXPECT_FALSE(platform_is_directory(cache + "/offline"));
  EXPECT_FALSE(platform_is_directory(cache + "/.offline.unpacking"));
}

// A pack holding a folder its owner cannot read, as a normal user (the
// superuser's test drops to "nobody" in a child process): refused naming
// the member, with nothing left behind; an unpacking folder of that kind
// left by an earlier run is removed before the next install, which then
// succeeds.
TEST_F(CodegenHostTest, APackWithALockedFolderNeverWedgesTheInstaller) {
  Apply();
  const std::string cache = tmp_.path + "/cache", staged = cache + "/.offline.unpacking";
  const std::string locked_zip = tmp_.path + "/locked.zip", good_zip = tmp_.path + "/good.zip";
  std::vector<ZipMember> locked = kGoodPack;
  locked.push_back({"locked/", "", false, 3, false, "", "", 040000});
  locked.push_back({"locked/f.txt", "x"});
  ASSERT_TRUE(write_text_file(locked_zip, make_zip(locked)));
  ASSERT_TRUE(write_text_file(good_zip, make_zip(kGoodPack)));
  ASSERT_TRUE(platform_make_dir(cache));
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(system(("chown -R 65534:65534 '" + tmp_.path + "'").c_str()), 0);
  }
  testing::internal::CaptureStderr();
  const int rc = run_in_bounded_child(
      [&] {
        if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) return 10;
        if (geteuid() == 0) return 11;
        char e[512] = "";
        std::vector<Call> calls;
        if (host_ensure_toolchain_with_progress(2, locked_zip.c_str(), e, sizeof e, record, &calls) != 0) return 12;
        if (std::string(e) != "The toolchain zip holds an unsafe member: locked/ (a folder of mode 000, which could "
                              "not be read back)") {
          fprintf(stderr, "message: %s\n", e);
          return 13;
        }
        if (file_exists(staged) || file_exists(cache + "/offline")) return 14;
        // What an earlier run left: an unpacking folder with a locked folder.
        if (!platform_make_dir(staged) || !platform_make_dir(staged + "/locked") ||
            !write_text_file(staged + "/locked/f.txt", "x") || chmod((staged + "/locked").c_str(), 0) != 0)
          return 15;
        e[0] = 0;
        if (host_ensure_toolchain_with_progress(2, good_zip.c_str(), e, sizeof e, record, &calls) != 1) {
          fprintf(stderr, "message: %s\n", e);
          return 16;
        }
        if (file_exists(staged) || !file_exists(cache + "/offline/bin/cmake")) return 17;
        return 0;
      },
      120);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, 0) << err;
}

// ---- Two processes and one pack cache ----

// A PATH holding python3 and unzip but no cmake, so only a pack makes the
// toolchain ready.
std::string tools_without_cmake(const std::string &tools) {
  platform_make_dir(tools);
  for (const char *name : {"python3", "unzip"}) {
    std::string found;
    if (!platform_find_program(name, &found)) return "";
    symlink(found.c_str(), (tools + "/" + name).c_str());
  }
  return tools;
}

// What the cache holds, an entry a line, hidden ones included: a pack folder
// with the version it says, anything else by its name.
std::vector<std::string> cache_disk(const std::string &cache) {
  std::vector<std::string> out;
  for (const std::string &name : entries_of(cache)) {
    std::string text, version;
    if (codegen::read_small(cache + "/" + name + "/velmora-toolchain.json", 4095, &text) &&
        codegen::json_value_after(text, 0, "version", &version, nullptr))
      out.push_back(name + " " + version);
    else
      out.push_back(name);
  }
  return out;
}

// An install in a child process that pauses just before the first
// announcement of one step: the child tells the parent through one pipe and
// waits on another, so the parent acts on the cache at that very point.
int g_pause_at = -1, g_paused_fd = -1, g_resume_fd = -1;

bool pack_pause_at_step(codegen::PackStep step, const std::string &) {
  if ((int)step != g_pause_at) return true;
  g_pause_at = -1;
  char c = 'p';
  if (write(g_paused_fd, &c, 1) != 1 || read(g_resume_fd, &c, 1) != 1) _exit(20);
  return true;
}

struct PausedInstall {
  pid_t pid = -1;
  int paused = -1, resume = -1;  // the parent's ends
};

PausedInstall start_paused_install(const std::string &zip, codegen::PackStep step) {
  PausedInstall run;
  int up[2], down[2];
  if (pipe(up) != 0 || pipe(down) != 0) return run;
  fflush(stdout);
  fflush(stderr);
  run.pid = fork();
  if (run.pid == 0) {
    alarm(60);  // a parent that never resumes it fails the test, not the suite
    close(up[0]);
    close(down[1]);
    g_pause_at = (int)step;
    g_paused_fd = up[1];
    g_resume_fd = down[0];
    codegen::set_pack_step_hook(pack_pause_at_step);
    char e[512] = "";
    const int r = host_ensure_toolchain_with_progress(2, zip.c_str(), e, sizeof e, nullptr, nullptr);
    if (r != 1) fprintf(stderr, "install: %s\n", e);
    fflush(stderr);
    _exit(r == 1 ? 0 : 1);
  }
  close(up[1]);
  close(down[0]);
  run.paused = up[0];
  run.resume = down[1];
  return run;
}

// True once the child is paused (false when it ended without pausing).
bool reached_pause(const PausedInstall &run) {
  pollfd p{run.paused, POLLIN, 0};
  char c;
  return run.pid > 0 && poll(&p, 1, 60000) == 1 && read(run.paused, &c, 1) == 1;
}

// Lets the child go on; its exit code (0: the install reported success).
int finish_install(PausedInstall &run) {
  const char c = 'r';
  const bool resumed = write(run.resume, &c, 1) == 1;  // false: the child has ended already
  (void)resumed;
  close(run.resume);
  close(run.paused);
  int status = 0;
  while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Two processes and one cache: two packs, v1.0 and v1.2, with tools that
// have no cmake of their own on the PATH, and a fresh module state with
// nothing activated, as a process that just started has.
class PackCacheTest : public CodegenHostTest {
 protected:
  void SetUp() override {
    CodegenHostTest::SetUp();
    Apply();
    tools_ = tools_without_cmake(tmp_.path + "/tools");
    ASSERT_FALSE(tools_.empty());
    env_.Set("PATH", tools_.c_str());
    std::vector<ZipMember> old_pack = kGoodPack;
    old_pack.back().data = "{\"version\": \"v1.0\"}\n";
    old_zip_ = tmp_.path + "/old.zip";
    new_zip_ = tmp_.path + "/new.zip";
    ASSERT_TRUE(write_text_file(old_zip_, make_zip(old_pack)));
    ASSERT_TRUE(write_text_file(new_zip_, make_zip(kGoodPack)));
  }
  void FreshStart() {
    codegen_host_reset();
    env_.Set("VELMORA_TOOLCHAIN_DIR", nullptr);
    env_.Set("PATH", tools_.c_str());
    Apply();
  }
  std::string tools_, old_zip_, new_zip_;
};

// An install over a pack paused at each step that changes the cache, while
// another process (this one) runs the pack search with its repair of cut-
// short swaps: the search leaves the live swap as it stands, and the install
// then settles with the new pack in place and reports success.
TEST_F(PackCacheTest, ASecondProcessesPackSearchLeavesALiveInstallAlone) {
  const std::string cache = tmp_.path + "/cache", place = cache + "/offline";
  const std::string &old_zip = old_zip_, &new_zip = new_zip_;
  const auto fresh_start = [&] { FreshStart(); };
  using codegen::PackStep;
  struct Case {
    const char *name;
    PackStep pause;
    std::vector<std::string> paused;  // the cache while the install waits
  };
  const Case cases[] = {
      {"unpacked, before the mark", PackStep::kMark, {".offline.unpacking v1.2", "offline v1.0"}},
      {"marked", PackStep::kMoveOldAside, {".offline.unpacking v1.2", ".offline.unproven", "offline v1.0"}},
      {"old pack aside, its place empty", PackStep::kPlaceNew,
       {".offline.replaced v1.0", ".offline.unpacking v1.2", ".offline.unproven"}},
      {"new pack in place, being checked", PackStep::kClearMark,
       {".offline.replaced v1.0", ".offline.unproven", "offline v1.2"}},
      {"proven, the old pack not yet removed", PackStep::kRemoveOld, {".offline.replaced v1.0", "offline v1.2"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    std::filesystem::remove_all(cache, ec);
    char e[512] = "";
    ASSERT_EQ(host_ensure_toolchain_with_progress(2, old_zip.c_str(), e, sizeof e, nullptr, nullptr), 1) << e;
    PausedInstall run = start_paused_install(new_zip, c.pause);
    ASSERT_TRUE(reached_pause(run));
    EXPECT_EQ(cache_disk(cache), c.paused);
    // The other process's toolchain check, as a process that just started:
    // its pack search repairs swaps.
    fresh_start();
    host_toolchain_is_ready();
    EXPECT_EQ(cache_disk(cache), c.paused);
    EXPECT_EQ(finish_install(run), 0) << "the paused install reports success";
    EXPECT_EQ(cache_disk(cache), (std::vector<std::string>{"offline v1.2"}));
    fresh_start();
    EXPECT_EQ(host_toolchain_is_ready(), 1);
    EXPECT_EQ(codegen_host_state().toolchain_root, place);
  }
}

// The step a child's install is killed at.
int g_kill_at = -1;

bool pack_kill_at_step(codegen::PackStep step, const std::string &) {
  if ((int)step == g_kill_at) kill(getpid(), SIGKILL);
  return true;
}

// A swap left by a killed install: while another holder has the cache's
// lock (an install under way) the search leaves it, and a second install
// says why it cannot start and changes nothing; with no lock held the
// search repairs it, the old pack back in place.
TEST_F(PackCacheTest, ASwapLeftByAKilledInstallIsRepairedOnlyWhenTheCacheIsFree) {
  const std::string cache = tmp_.path + "/cache";
  const std::string &old_zip = old_zip_, &new_zip = new_zip_;
  const auto fresh_start = [&] { FreshStart(); };
  using codegen::PackStep;
  struct Case {
    const char *name;
    PackStep kill;
    std::vector<std::string> left, repaired;
  };
  const Case cases[] = {
      {"killed once marked", PackStep::kMoveOldAside,
       {".offline.unpacking v1.2", ".offline.unproven", "offline v1.0"}, {".offline.unpacking v1.2", "offline v1.0"}},
      {"killed with its place empty", PackStep::kPlaceNew,
       {".offline.replaced v1.0", ".offline.unpacking v1.2", ".offline.unproven"}, {"offline v1.0"}},
      {"killed while checking the new pack", PackStep::kClearMark,
       {".offline.replaced v1.0", ".offline.unproven", "offline v1.2"}, {"offline v1.0"}},
  };
  // An install facing the held lock gives up at once.
  struct NoLockWait {
    NoLockWait() { codegen::set_pack_lock_wait_ms(0); }
    ~NoLockWait() { codegen::set_pack_lock_wait_ms(codegen::kPackLockWaitMs); }
  } no_wait;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    std::filesystem::remove_all(cache, ec);
    char e[512] = "";
    ASSERT_EQ(host_ensure_toolchain_with_progress(2, old_zip.c_str(), e, sizeof e, nullptr, nullptr), 1) << e;
    g_kill_at = (int)c.kill;
    const int rc = run_in_bounded_child([&] {
      codegen::set_pack_step_hook(pack_kill_at_step);
      char ce[512] = "";
      host_ensure_toolchain_with_progress(2, new_zip.c_str(), ce, sizeof ce, nullptr, nullptr);
      return 0;
    }, 60);
    ASSERT_EQ(rc, 128 + SIGKILL);
    ASSERT_EQ(cache_disk(cache), c.left);

    {
      PlatformFileLock held;
      ASSERT_EQ(platform_lock(codegen::pack_lock_path(cache + "/offline"), PlatformLockMode::kExclusive, kLockTryOnce,
                              &held),
                PlatformLockResult::kTaken);
      fresh_start();
      host_toolchain_is_ready();
      EXPECT_EQ(cache_disk(cache), c.left);
      EXPECT_EQ(host_ensure_toolchain_with_progress(2, new_zip.c_str(), e, sizeof e, nullptr, nullptr), 0);
      EXPECT_EQ(std::string(e), "Another toolchain install is under way in " + cache +
                                    "; nothing was changed. Try again once it has finished.");
      EXPECT_EQ(cache_disk(cache), c.left);
    }

    fresh_start();
    EXPECT_EQ(host_toolchain_is_ready(), 1);
    EXPECT_EQ(cache_disk(cache), c.repaired);
  }
}

}  // namespace

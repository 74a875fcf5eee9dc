// Tier-2 coverage capture on the real machine: the setting and its sources,
// the journal and the manifest a run through the interpreter and a native
// routine that falls back leaves behind, the table limits, identity changes
// and file failures.

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "platform/env_switches.h"
#include "platform/platform.h"
#include "runtime/native_template.h"
#include "runtime/program_module.h"
#include "runtime/tier2_capture.h"
#include "support/test_files.h"

namespace {

constexpr uint32_t kFallback = 0x00A100;  // guest code without a native entry
constexpr uint32_t kGap = 0x00A200;       // called by the interpreter, no native entry
// The one address boot_program registers natively. $A100 and $A200 get no row, so calls to them
// must end up in the interpreter.
constexpr uint32_t kNative = 0x009000;

// A native routine whose JSR $A100 has no native callee: it falls back to
// the interpreter through the tier dispatch, as generated code does.
uint32_t body_00_9000(CpuState *cpu) {
  // The return address has to be on the guest stack before the dispatch, because the routine at
  // $A100 ends in an RTS that pulls it. 0x9003 is the JSR's address $9000 plus its 3 bytes, and
  // native_rts then names the same point as the place where the body leaves.
  NativeFrame f;
  native_prologue(cpu, &f);
  KVL_BLOCK(0x9000, 3);
  push_return16(cpu, 0x9003);
  interp_tier_dispatch(cpu, kFallback);
  return native_rts(cpu, &f, 0x009003);
}
KVL_NATIVE_WRAPPER(fn_00_9000_M1X0, 0x9000, body_00_9000)

const EnvSwitchId kCoverageSwitches[] = {kEnvTier2Capture, kEnvTier2,       kEnvTier2Journal,
                                         kEnvTier2Manifest, kEnvCoverageDir, kEnvLocalAppData,
                                         kEnvTier2Verbose};

// Whether python's JSON reader accepts the file whole (manifest) or each of
// its lines (journal).
bool python_accepts(const std::string &path, bool per_line) {
  // The verdict is python's exit status alone: json.load and json.loads raise on bad input, which
  // ends python with a non-zero status. In per-line mode the counter n makes an empty journal fail
  // too, since a loop over no lines would otherwise pass. With -c, sys.argv[1] is the first
  // argument after the script, here the path.
  std::string out;
  std::vector<std::string> argv = {"python3", "-c",
                                   per_line ? "import json,sys\n"
                                              "n=0\n"
                                              "for l in open(sys.argv[1]):\n"
                                              "  json.loads(l); n+=1\n"
                                              "sys.exit(0 if n else 1)\n"
                                            : "import json,sys\njson.load(open(sys.argv[1]))\n",
                                   path};
  return platform_run_capture(argv, &out) == 0;
}

// Seconds that a test moves by hand. The value outlives a test, so a test that installs fake_clock
// sets its own start time first.
time_t s_fake_now = 1000;
time_t fake_clock() { return s_fake_now; }

// What the mod runtime would answer: 1 for selected, -1 for no setting.
int s_selection_answer = -1;
int selection_source() { return s_selection_answer; }

}  // namespace

// Gives each test capture switched off, an empty scratch directory for its output and no coverage
// settings from the surrounding environment. A test then usually calls capture_on, boot_program
// and run_program in that order. Manifest and journal land in dir_ unless the test names other
// paths.
class CoverageTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    ASSERT_FALSE(dir_.path.empty());
    // The loop also covers kEnvCoverageDir, so the scratch directory must be set after it; the
    // other way round it would be cleared again.
    for (EnvSwitchId id : kCoverageSwitches) env_switch_set(id, nullptr);
    env_switch_set(kEnvCoverageDir, dir_.path.c_str());
    tier2_capture_set_selection_source(nullptr);
    tier2_capture_set_default_enabled(0);
    tier2_capture_set_selection(0);
    // Evaluated after the sources above are cleared, so that capture starts off. The two -1 values
    // mean that neither the config nor the launch option has a say.
    tier2_capture_configure(0, -1, -1);
    // No identity or paths left over from an earlier test.
    tier2_capture_set_identity(nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // Shut-down comes first because it may still write the manifest and close the journal, and for
    // that it needs the paths and switches the test was using.
    Tier2CoverageShutdown();
    tier2_capture_set_clock(nullptr);
    tier2_capture_set_selection_source(nullptr);
    // These three switches can each turn capture on by themselves. They are cleared before the
    // configure call below, which would otherwise find capture wanted and leave it on for the next
    // test.
    env_switch_set(kEnvTier2Capture, nullptr);
    env_switch_set(kEnvTier2, nullptr);
    env_switch_set(kEnvTier2Journal, nullptr);
    tier2_capture_configure(0, -1, -1);
    for (EnvSwitchId id : kCoverageSwitches) env_switch_forget(id);
    BridgeTest::TearDown();
  }
  void capture_on() {
    env_switch_set(kEnvTier2Capture, "1");
    // The configure call has to follow the switch, since it is what evaluates the sources. With no
    // launch option given, the environment decides and capture goes on.
    tier2_capture_configure(0, -1, -1);
    ASSERT_TRUE(tier2_capture_enabled());
  }
  // $8000: JSR $9000 (native, falls back) / JSR $A200 (no native entry) / RTS.
  void boot_program() {
    // Assembles to JSR at $8000, JSR at $8003 and RTS at $8006. The expectations on site addresses
    // further down rest on this layout, so an instruction added in front would shift them.
    Asm816 a(0x008000);
    a.jsr_abs((uint16_t)kNative).jsr_abs((uint16_t)kGap).rts();
    place(a);
    // Both routines are hand assembled for an 8-bit accumulator, which the M1 entry mode gives.
    // With a 16-bit accumulator the LDA would take the following $8D as the high byte of its
    // operand.
    place_bytes(kFallback, {0xA9, 0x5A, 0x8D, 0x02, 0x01, 0x60});  // LDA #$5A / STA $0102 / RTS
    place_bytes(kGap, {0xA9, 0x33, 0x8D, 0x04, 0x01, 0x60});       // LDA #$33 / STA $0104 / RTS
    // The code is placed before the boot, because bring-up derives the ROM identity from the
    // contents of the ROM.
    boot({row_m1x0(kNative, fn_00_9000_M1X0)});
  }
  // One run yields one completed fallback at $A100 and one observed gap at $A200. The two marks
  // show that both guest routines really ran, one reached through native code and one straight
  // from the interpreter.
  void run_program() {
    push_return(0x8200);
    ASSERT_EQ(interp_bridge_run(&g_cpu, 0x008000), 1u);
    EXPECT_EQ(ram(kMarkB), 0x5A);
    EXPECT_EQ(ram(kMarkC), 0x33);
  }

  TempDir dir_{"coverage"};
};

TEST_F(CoverageTest, SettingFollowsItsSourcesInOrderOfPrecedence) {
  // Turning capture off calls the checkpoint hook. This test flips capture for case after case
  // without booting a program, so the hook is taken out first.
  tier2_capture_set_checkpoint_hook(nullptr);
  struct Case {
    const char *name;
    // For config, launch and selection_answer, -1 means the source says nothing; 0 and 1 are off
    // and on.
    int config, launch, selection, selection_answer, title_default;
    const char *capture, *tier2, *journal;
    int expect_on;
    const char *expect_source;
    const char *expect_message;  // null: nothing on standard error
  };
  // The message quotes the value in lower case: the case below sets "Enable" and the report names
  // 'enable'.
  const char *kInvalid = "[coverage] invalid boolean 'enable'; override ignored\n";
  // From strongest to weakest the cases pin this order: launch option, environment override,
  // journal variable, config, mod selection, title default. Among the overrides a non-empty
  // kEnvTier2Capture goes before kEnvTier2, so "off" with "1" gives off, while an empty one lets
  // "ON" through. An invalid override falls to the next source: with a journal named, "enable"
  // still ends as "journal environment". The nine-letter "yesyesyes" is dropped without a message.
  const Case cases[] = {
      {"nothing", -1, -1, 0, -1, 0, nullptr, nullptr, nullptr, 0, "default", nullptr},
      {"title default", -1, -1, 0, -1, 1, nullptr, nullptr, nullptr, 1, "default", nullptr},
      {"mod selected", -1, -1, 1, -1, 0, nullptr, nullptr, nullptr, 1, "mod", nullptr},
      {"mod runtime answers selected", -1, -1, 0, 1, 0, nullptr, nullptr, nullptr, 1, "mod", nullptr},
      {"mod runtime answers no setting", -1, -1, 0, -1, 0, nullptr, nullptr, nullptr, 0, "default", nullptr},
      {"config off over the mod", 0, -1, 1, -1, 1, nullptr, nullptr, nullptr, 0, "config", nullptr},
      {"config on", 1, -1, 0, -1, 0, nullptr, nullptr, nullptr, 1, "config", nullptr},
      {"environment Yes over config", 0, -1, 0, -1, 0, nullptr, "Yes", nullptr, 1, "environment", nullptr},
      {"first variable wins", -1, -1, 0, -1, 0, "off", "1", nullptr, 0, "environment", nullptr},
      {"empty first variable is skipped", -1, -1, 0, -1, 0, "", "ON", nullptr, 1, "environment", nullptr},
      {"invalid boolean is reported and ignored", 0, -1, 0, -1, 0, nullptr, "Enable", nullptr, 0, "config",
       kInvalid},
      {"long value ignored silently", 1, -1, 0, -1, 0, "yesyesyes", nullptr, nullptr, 1, "config", nullptr},
      {"journal turns capture on", 0, -1, 0, -1, 0, nullptr, nullptr, "j.jsonl", 1, "journal environment",
       nullptr},
      {"journal 0 does not", -1, -1, 0, -1, 0, nullptr, nullptr, "0", 0, "default", nullptr},
      {"valid override beats the journal", -1, -1, 0, -1, 0, nullptr, "no", "j.jsonl", 0, "environment",
       nullptr},
      {"invalid override leaves the journal", -1, -1, 0, -1, 0, nullptr, "enable", "j.jsonl", 1,
       "journal environment", kInvalid},
      {"launch 0 beats the environment", -1, 0, 0, -1, 0, nullptr, "1", nullptr, 0, "launch", nullptr},
      {"launch 1 beats config", 0, 1, 0, -1, 0, nullptr, nullptr, nullptr, 1, "launch", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Brings capture back to off before the case's sources are set, so the result cannot be a
    // leftover of the case before.
    tier2_capture_configure(0, -1, -1);
    env_switch_set(kEnvTier2Capture, c.capture);
    env_switch_set(kEnvTier2, c.tier2);
    env_switch_set(kEnvTier2Journal, c.journal);
    s_selection_answer = c.selection_answer;
    tier2_capture_set_selection_source(selection_source);
    tier2_capture_set_selection(c.selection);
    tier2_capture_set_default_enabled(c.title_default);
    // Started right before the configure call under test, so that the text holds that call's
    // message and nothing from the set-up.
    StderrCapture err;
    tier2_capture_configure(1, c.config, c.launch);
    std::string text = err.take();
    EXPECT_EQ(tier2_capture_enabled(), c.expect_on);
    EXPECT_EQ(g_tier2_capture_active, c.expect_on);
    EXPECT_STREQ(tier2_capture_setting_source(), c.expect_source);
    EXPECT_EQ(tier2_capture_exposed(), 1);
    EXPECT_EQ(text, c.expect_message ? c.expect_message : "");
    // Each source is undone here, otherwise the neutral configure call at the top of the next case
    // would find this case's settings still in force.
    tier2_capture_set_selection_source(nullptr);
    tier2_capture_set_selection(0);
    tier2_capture_set_default_enabled(0);
    env_switch_set(kEnvTier2Capture, nullptr);
    env_switch_set(kEnvTier2, nullptr);
    env_switch_set(kEnvTier2Journal, nullptr);
  }
}

TEST_F(CoverageTest, RunThroughInterpreterAndFallbackWritesJournalAndManifest) {
  capture_on();
  boot_program();
  // Three runs, because the totals must grow with each run while the journal must not: it gains
  // lines for new tuples and first completions.
  for (int i = 0; i < 3; i++) run_program();

  const std::string manifest = tier2_capture_manifest_path(rtl_game_title());
  const std::string journal = tier2_capture_journal_path(rtl_game_title());
  ASSERT_EQ(manifest.rfind(dir_.path + "/unknown/unknown_", 0), 0u) << manifest;
  // Cutting 5 characters removes ".json", so the journal has the manifest's name with another
  // extension.
  EXPECT_EQ(journal, manifest.substr(0, manifest.size() - 5) + ".jsonl");
  EXPECT_EQ(strlen(tier2_capture_executable_digest()), 64u);

  // The interpreter's cost per address: three runs of the JSR at $8000.
  const Tier2Cost *cost = tier2_capture_cost(0, 0x008000, 2, 0);
  ASSERT_NE(cost, nullptr);
  EXPECT_EQ(cost->instructions, 3u);
  // An absolute JSR takes 6 cycles, so three of them cost at least 18. The check is a lower bound
  // and leaves room for a higher charge per instruction.
  EXPECT_GE(cost->cycles, 3u * 6u);

  uint32_t count = 0;
  uint64_t completed = 0, bail = 0;
  interp_tier2_stats(&count, &completed, &bail);
  // Two tuples, $A100 and $A200, but three completions: just the fallback counts as completed,
  // once per run. The gap calls are counted as observed, which is why the tier hit count below is
  // 3 and not 6.
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(completed, 3u);
  EXPECT_EQ(bail, 0u);
  EXPECT_EQ(interp_tier_hit_count(), 3);

  // At shut-down the manifest is written and the journal closed.
  Tier2CoverageShutdown();
  ASSERT_TRUE(file_exists(manifest));
  EXPECT_TRUE(python_accepts(manifest, false));
  const std::string doc = read_text_file(manifest);
  // The 29 characters are the length of the expected ending with its newline. The completeness
  // mark stands at the very end of the document, so a manifest cut short does not carry it.
  EXPECT_EQ(doc.substr(doc.size() - 29), ",\"checkpoint_complete\":true}\n");
  EXPECT_EQ(doc.rfind("{\"schema\":\"tarvex tier2 coverage v2\"", 0), 0u);
  EXPECT_NE(doc.find("\"rom_sha256\":\"" + std::string(tier2_capture_rom_identity()) + "\""), std::string::npos);
  EXPECT_NE(doc.find("\"total_tier_hits\":3,\"distinct_sites\":2,\"overflowed_tuples\":0"), std::string::npos);
  EXPECT_NE(doc.find("\"target_pc24\":\"0x00A100\",\"entry_mx\":\"M1X0\",\"emulation\":0,"
                     "\"site_kind\":\"indirect_dispatch\""),
            std::string::npos);
  EXPECT_NE(doc.find("\"completed_hits\":3,\"yielded_hits\":0,\"pending_hits\":0"), std::string::npos);
  // $8003 is the second JSR of the boot program, so the gap is tied to the call that met it.
  EXPECT_NE(doc.find("\"site_pc24\":\"0x008003\",\"target_pc24\":\"0x00A200\",\"entry_mx\":\"M1X0\","
                     "\"emulation\":0,\"site_kind\":\"call_gap\""),
            std::string::npos);
  EXPECT_NE(doc.find("\"processor\":\"snes_cpu\",\"target_pc24\":\"0x008000\",\"entry_mx\":\"M1X0\","
                     "\"emulation\":0,\"interpreted_instructions\":3"),
            std::string::npos);

  ASSERT_TRUE(file_exists(journal));
  EXPECT_TRUE(python_accepts(journal, true));
  // The fallback's discovery (pending), its first completion, and the gap's
  // first observation; the later runs add no line.
  const std::vector<std::string> rows = lines_of(read_text_file(journal));
  ASSERT_EQ(rows.size(), 3u);
  for (const std::string &row : rows) EXPECT_EQ(row.rfind("{\"schema\":\"tarvex tier2 discovery v2\"", 0), 0u);
  EXPECT_NE(rows[0].find("\"target_pc24\":\"0x00A100\""), std::string::npos);
  // The first row is written when the fallback is found and before its outcome is known, hence
  // pending 1 and completed 0. If the guest code never came back, the journal would still name the
  // target.
  EXPECT_NE(rows[0].find("\"completed_hits\":0,\"yielded_hits\":0,\"pending_hits\":1"), std::string::npos);
  EXPECT_NE(rows[1].find("\"target_pc24\":\"0x00A100\""), std::string::npos);
  EXPECT_NE(rows[1].find("\"completed_hits\":1,\"yielded_hits\":0,\"pending_hits\":0"), std::string::npos);
  EXPECT_NE(rows[2].find("\"site_kind\":\"call_gap\""), std::string::npos);
  EXPECT_NE(rows[2].find("\"observed_hits\":1,\"completed_hits\":0,\"yielded_hits\":0,\"pending_hits\":0"),
            std::string::npos);

  // After shut-down nothing writes over the last manifest.
  EXPECT_EQ(Tier2CoverageWriteDefaultManifest(rtl_game_title()), 0);
  EXPECT_EQ(read_text_file(manifest), doc);
}

TEST_F(CoverageTest, CaptureOffRecordsNothingAndWritesNothing) {
  boot_program();
  run_program();
  EXPECT_EQ(tier2_capture_tables().count, 0u);
  EXPECT_EQ(tier2_capture_cost(0, 0x008000, 2, 0), nullptr);
  // While capture is off a discovery gets no record index, even for a new tuple.
  EXPECT_EQ(tier2_discover(1, 2, 0, 0, -1), -1);
  EXPECT_EQ(Tier2CoverageWriteDefaultManifest(rtl_game_title()), 0);
  // An empty listing shows that not even the title's folder is created while capture is off.
  std::vector<std::string> names;
  ASSERT_TRUE(platform_list_dir(dir_.path, &names));
  EXPECT_TRUE(names.empty());
}

TEST_F(CoverageTest, ManifestIsRewrittenOnlyAfterMoreThanFourSeconds) {
  capture_on();
  boot_program();
  tier2_capture_set_clock(fake_clock);
  s_fake_now = 1000;
  Tier2CoverageTick();  // remembers the time
  run_program();
  const std::string manifest = tier2_capture_manifest_path(rtl_game_title());
  // 1004 - 1000 is exactly 4 seconds, which is not yet enough; at 1005 the difference is 5 and the
  // manifest appears.
  s_fake_now = 1004;
  Tier2CoverageTick();
  EXPECT_FALSE(file_exists(manifest));
  s_fake_now = 1005;
  Tier2CoverageTick();
  ASSERT_TRUE(file_exists(manifest));
  const std::string first = read_text_file(manifest);
  // The journal is flushed with the checkpoint: all its lines are there.
  EXPECT_EQ(lines_of(read_text_file(tier2_capture_journal_path(nullptr))).size(), 3u);
  // Changes the counts, so that a rewrite would show as different text. The interval now runs from
  // the write at 1005: 1009 is 4 seconds later and leaves the file alone, 1010 is 5 and replaces
  // it.
  run_program();
  s_fake_now = 1009;
  Tier2CoverageTick();
  EXPECT_EQ(read_text_file(manifest), first);
  s_fake_now = 1010;
  Tier2CoverageTick();
  EXPECT_NE(read_text_file(manifest), first);
  EXPECT_NE(read_text_file(manifest).find("\"completed_hits\":2"), std::string::npos);
}

TEST_F(CoverageTest, TheTupleAfterTheLastRecordOverflows) {
  capture_on();
  boot_program();
  // No program has run, so the table is empty and the index returned equals i. The targets run
  // from $010000 to $01FFFF for the 65536 records, which leaves $7F0000 below as a tuple that is
  // certainly new.
  for (uint32_t i = 0; i < kTier2MaxRecords; i++)
    ASSERT_EQ(tier2_discover(0x008000, 0x010000 + i, 2, kTier2KindCallGap, 1), (int)i);
  EXPECT_EQ(tier2_capture_tables().overflow, 0u);
  EXPECT_EQ(tier2_discover(0x008000, 0x7F0000, 2, kTier2KindCallGap, 1), -1);
  EXPECT_EQ(tier2_capture_tables().overflow, 1u);
  EXPECT_EQ(tier2_capture_tables().count, kTier2MaxRecords);
  // Known tuples are still counted.
  EXPECT_EQ(tier2_discover(0x008000, 0x010005, 2, kTier2KindCallGap, 1), 5);
  // Finding a tuple and counting it are separate steps. This one was discovered twice above, yet
  // its observed count is 1 after this single record call.
  tier2_record(0x008000, 0x010005, 2, kTier2KindCallGap, kTier2OutcomeObserved);
  EXPECT_EQ(tier2_capture_tables().records[5].observed_hits, 1u);
  ASSERT_EQ(Tier2CoverageWriteManifest(tier2_capture_manifest_path(rtl_game_title()), rtl_game_title()), 1);
  const std::string doc = read_text_file(tier2_capture_manifest_path(nullptr));
  EXPECT_NE(doc.find("\"distinct_sites\":65536,\"overflowed_tuples\":1,"), std::string::npos);
}

TEST_F(CoverageTest, CostSamplesBeyondThirtyTwoProbesAreDropped) {
  capture_on();
  boot_program();
  // Addresses 128 KiB apart share their first slot.
  for (uint32_t i = 0; i < 32; i++) tier2_capture_cpu_instruction(0, 0x001234 + i * 0x20000, 3, 0, 4);
  EXPECT_EQ(tier2_capture_dropped_costs(), 0u);
  // The 33rd address is 0x001234 + 0x400000 = 0x401234. The 32 before it fill every slot its
  // search may try, so the sample is dropped and counted as such.
  tier2_capture_cpu_instruction(0, 0x001234 + 32 * 0x20000, 3, 0, 4);
  EXPECT_EQ(tier2_capture_dropped_costs(), 1u);
  tier2_capture_cpu_instruction(1, 0x001234, 3, 0, 7);  // the SA-1's own entry
  // An address that already has an entry is still found in the crowded table: the sample is added
  // to it, giving 2 instructions and 4 + 4 = 8 cycles, and the dropped count stays at 1.
  tier2_capture_cpu_instruction(0, 0x001234, 3, 0, 4);
  EXPECT_EQ(tier2_capture_dropped_costs(), 1u);
  ASSERT_NE(tier2_capture_cost(0, 0x001234, 3, 0), nullptr);
  EXPECT_EQ(tier2_capture_cost(0, 0x001234, 3, 0)->instructions, 2u);
  EXPECT_EQ(tier2_capture_cost(0, 0x001234, 3, 0)->cycles, 8u);
  ASSERT_NE(tier2_capture_cost(1, 0x001234, 3, 0), nullptr);
  EXPECT_EQ(tier2_capture_cost(1, 0x001234, 3, 0)->cycles, 7u);
  // This call answers 0 although it writes the manifest, and it also answers 0 when capture is off
  // or the write fails. The result therefore says nothing about success, and the test reads the
  // file instead.
  ASSERT_EQ(Tier2CoverageWriteDefaultManifest(rtl_game_title()), 0);
  const std::string doc = read_text_file(tier2_capture_manifest_path(nullptr));
  EXPECT_NE(doc.find("\"dropped_cost_samples\":1,"), std::string::npos);
  // The mode is given as two bits, M above X: the 3 passed above prints as M1X1, while the 2 in
  // other tests prints as M1X0.
  EXPECT_NE(doc.find("\"processor\":\"sa1\",\"target_pc24\":\"0x001234\",\"entry_mx\":\"M1X1\""),
            std::string::npos);
}

TEST_F(CoverageTest, WorkRamRoutineWhoseBytesChangeIsNondeterministic) {
  capture_on();
  boot_program();
  // $7E2000 in the guest's address space is g_ram[0x2000], so the three bytes below are the
  // routine itself: LDA #$01 / RTS.
  const uint32_t entry = 0x7E2000;
  g_ram[0x2000] = 0xA9;
  g_ram[0x2001] = 0x01;
  g_ram[0x2002] = 0x60;
  tier2_record(0x008010, entry, 2, kTier2KindIndirectDispatch, kTier2OutcomeCompleted);
  tier2_record(0x008010, entry, 2, kTier2KindIndirectDispatch, kTier2OutcomeCompleted);
  // Two completions at one entry share one note. With unchanged bytes just its hit count grows.
  ASSERT_EQ(tier2_capture_tables().ram_routine_count, 1);
  EXPECT_EQ(tier2_capture_tables().ram_routines[0].hits, 2u);
  EXPECT_EQ(tier2_capture_tables().ram_routines[0].nondeterministic, 0);
  g_ram[0x2001] = 0x02;  // the guest rewrote its routine
  tier2_record(0x008010, entry, 2, kTier2KindIndirectDispatch, kTier2OutcomeCompleted);
  EXPECT_EQ(tier2_capture_tables().ram_routines[0].nondeterministic, 1);
  // Not work RAM: no note.
  tier2_record(0x008010, 0x00A100, 2, kTier2KindIndirectDispatch, kTier2OutcomeCompleted);
  EXPECT_EQ(tier2_capture_tables().ram_routine_count, 1);
  ASSERT_EQ(Tier2CoverageWriteDefaultManifest(rtl_game_title()), 0);
  const std::string path = tier2_capture_manifest_path(nullptr);
  EXPECT_TRUE(python_accepts(path, false));
  const std::string doc = read_text_file(path);
  EXPECT_NE(doc.find("\"entry_pc24\":\"0x7E2000\",\"likely_len\":512,\"terminated\":false"), std::string::npos);
  EXPECT_NE(doc.find("\"first_caller\":\"0x008010\",\"entry_mx\":\"M1X0\",\"emulation\":0,"
                     "\"nondeterministic\":true,\"bytes\":\"A90160"),
            std::string::npos)
      << "the bytes stay those of the first snapshot";
}

TEST_F(CoverageTest, IdentityChangeArchivesTheExplicitManifest) {
  const std::string named = dir_.path + "/cov.json";
  // An explicit manifest name takes the place of the path built from the coverage directory, and
  // the journal follows it to cov.jsonl.
  env_switch_set(kEnvTier2Manifest, named.c_str());
  capture_on();
  boot_program();
  run_program();
  const std::string first_id = tier2_capture_id();  // made by the run's journal
  ASSERT_FALSE(first_id.empty());
  // Copied now, because after the second boot the same call answers for the new ROM.
  const std::string first_rom = tier2_capture_rom_identity();
  EXPECT_EQ(std::string(tier2_capture_journal_path(nullptr)), dir_.path + "/cov.jsonl");

  // Another ROM: bring-up writes the last manifest, then the new identity
  // moves it aside under the old capture id.
  rom_.put(0x00B000, {0x01, 0x02, 0x03});
  boot_program();
  const std::string archived = named + "." + first_id + ".previous.json";
  ASSERT_TRUE(file_exists(archived));
  EXPECT_TRUE(python_accepts(archived, false));
  EXPECT_NE(read_text_file(archived).find("\"rom_sha256\":\"" + first_rom + "\""), std::string::npos);
  // The old manifest was moved, not copied. The name stays free until the next checkpoint under
  // the new identity.
  EXPECT_FALSE(file_exists(named));
  EXPECT_NE(first_rom, tier2_capture_rom_identity());
  EXPECT_EQ(tier2_capture_tables().count, 0u) << "the tables start again";

  run_program();
  ASSERT_EQ(Tier2CoverageWriteDefaultManifest(rtl_game_title()), 0);
  EXPECT_NE(std::string(tier2_capture_id()), first_id);
  EXPECT_NE(read_text_file(named).find("\"rom_sha256\":\"" + std::string(tier2_capture_rom_identity()) + "\""),
            std::string::npos);
}

// A named manifest path holding something else than a regular file: a pipe,
// a folder, a link to a file elsewhere or to a device. The checkpoint is
// refused, said once, and what is there stays as it was.
TEST_F(CoverageTest, NamedManifestThatIsNoRegularFileIsLeftAlone) {
  const std::string elsewhere = dir_.path + "/elsewhere.json";
  ASSERT_TRUE(write_text_file(elsewhere, "mine"));
  // One kind of obstacle: make creates it at the given path and returns 0 on success, and type is
  // what lstat must still report there after the refused writes.
  struct Kind {
    const char *what;
    int (*make)(const std::string &path, const std::string &elsewhere);
    mode_t type;
  };
  const Kind kinds[] = {
      {"named pipe", [](const std::string &p, const std::string &) { return mkfifo(p.c_str(), 0600); }, S_IFIFO},
      {"folder", [](const std::string &p, const std::string &) { return mkdir(p.c_str(), 0700); }, S_IFDIR},
      {"link to a file elsewhere", [](const std::string &p, const std::string &e) { return symlink(e.c_str(), p.c_str()); },
       S_IFLNK},
      {"link to a device", [](const std::string &p, const std::string &) { return symlink("/dev/null", p.c_str()); },
       S_IFLNK},
  };
  capture_on();
  boot_program();
  int n = 0;
  for (const Kind &k : kinds) {
    SCOPED_TRACE(k.what);
    // A fresh name for each kind, since the obstacles of earlier rounds stay in place.
    const std::string named = dir_.path + "/cov" + std::to_string(n++) + ".json";
    ASSERT_EQ(k.make(named, elsewhere), 0);
    env_switch_set(kEnvTier2Manifest, named.c_str());
    // Setting an identity makes capture forget its settled paths, so the manifest switch is read
    // again. The next line makes sure that this happened before anything is written.
    tier2_capture_set_identity("ab", "main", "", "lorom");
    ASSERT_STREQ(tier2_capture_manifest_path(rtl_game_title()), named.c_str());
    StderrCapture err;
    // Written twice on purpose: both attempts must be refused, but the message may appear once.
    EXPECT_EQ(Tier2CoverageWriteManifest(named.c_str(), rtl_game_title()), 0);
    EXPECT_EQ(Tier2CoverageWriteManifest(named.c_str(), rtl_game_title()), 0);
    const std::string text = err.take();
    EXPECT_EQ(count_of(text, "[coverage] checkpoint not written: " + named + " exists and is not a regular file\n"), 1u)
        << text;
    struct stat st;
    // lstat looks at the link itself. Plain stat would follow it and report the type of the
    // target, so a replaced link could go unnoticed.
    ASSERT_EQ(lstat(named.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, k.type);
    EXPECT_FALSE(file_exists(named + ".tmp"));
  }
  EXPECT_EQ(read_text_file(elsewhere), "mine");
  // A regular file there is replaced as before.
  const std::string named = dir_.path + "/plain.json";
  ASSERT_TRUE(write_text_file(named, "old"));
  env_switch_set(kEnvTier2Manifest, named.c_str());
  tier2_capture_set_identity("cd", "main", "", "lorom");
  ASSERT_STREQ(tier2_capture_manifest_path(rtl_game_title()), named.c_str());
  EXPECT_EQ(Tier2CoverageWriteManifest(named.c_str(), rtl_game_title()), 1);
  // The earlier content "old" is not valid JSON, so python accepting the file proves that it was
  // replaced.
  EXPECT_TRUE(python_accepts(named, false));
}

TEST_F(CoverageTest, FailedArchiveMovesTheNextManifestToItsOwnName) {
  const std::string named = dir_.path + "/cov.json";
  env_switch_set(kEnvTier2Manifest, named.c_str());
  capture_on();
  boot_program();
  run_program();
  const std::string first_id = tier2_capture_id();
  // A directory where the archive would go makes the rename fail.
  ASSERT_TRUE(platform_make_dir(named + "." + first_id + ".previous.json"));
  rom_.put(0x00B000, {0x04});
  // The archiving happens during bring-up, so the capture has to surround the second boot.
  StderrCapture err;
  boot_program();
  std::string text = err.take();
  EXPECT_NE(text.find("[coverage] could not archive prior checkpoint: " + named + "\n"), std::string::npos) << text;
  EXPECT_TRUE(file_exists(named)) << "the previous export is kept";
  const std::string next = tier2_capture_manifest_path(rtl_game_title());
  // With the old export still under the given name, the new one goes to that name plus its own
  // capture id. Writing to the plain name would destroy the export that could not be archived.
  EXPECT_EQ(next, named + "." + tier2_capture_id() + ".json");
  run_program();
  Tier2CoverageShutdown();
  EXPECT_TRUE(python_accepts(next, false));
}

TEST_F(CoverageTest, JournalPathFollowsTheManifestOrItsOwnVariable) {
  struct Case {
    const char *manifest;  // under the scratch directory
    const char *journal;   // the journal variable, or null
    const char *expect;    // under the scratch directory
  };
  // A ".json" ending turns into ".jsonl", while another ending is kept and ".jsonl" is added to
  // it. A journal value of "0" is not taken as a file name, so the path still follows the
  // manifest.
  const Case cases[] = {
      {"/m.json", nullptr, "/m.jsonl"},
      {"/m.dat", nullptr, "/m.dat.jsonl"},
      {"/m.json", "0", "/m.jsonl"},
      {"/m.json", "/own.jsonl", "/own.jsonl"},
  };
  capture_on();
  boot_program();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.manifest);
    env_switch_set(kEnvTier2Manifest, (dir_.path + c.manifest).c_str());
    // Just values starting with a slash are paths to put under the scratch directory; "0" has to
    // reach the switch unchanged.
    std::string journal = c.journal && c.journal[0] == '/' ? dir_.path + c.journal : (c.journal ? c.journal : "");
    env_switch_set(kEnvTier2Journal, c.journal ? journal.c_str() : nullptr);
    tier2_capture_set_identity("ab", "main", "", "lorom");  // forgets the paths
    EXPECT_EQ(std::string(tier2_capture_manifest_path("t")), dir_.path + c.manifest);
    EXPECT_EQ(std::string(tier2_capture_journal_path("t")), dir_.path + c.expect);
  }
}

TEST_F(CoverageTest, UnwritableFilesAreReportedOnceAndCaptureGoesOn) {
  // The capture directory would sit under a regular file.
  ASSERT_TRUE(write_text_file(dir_.path + "/file", "x"));
  // Creating a folder below a regular file fails whatever rights the user has, so the test also
  // works when run as root.
  env_switch_set(kEnvCoverageDir, (dir_.path + "/file/cov").c_str());
  capture_on();
  boot_program();
  StderrCapture err;
  run_program();
  run_program();
  tier2_discover(0x008000, 0x00C000, 2, kTier2KindIndirectDispatch, -1);
  EXPECT_EQ(Tier2CoverageWriteDefaultManifest(rtl_game_title()), 0);
  std::string text = err.take();
  EXPECT_EQ(count_of(text, "[coverage] cannot create capture directory/path\n"), 1u) << text;
  // Two tuples come from the runs, which repeat each other, and the third from the discovery made
  // by hand.
  EXPECT_EQ(tier2_capture_tables().count, 3u) << "recording goes on in memory";
  EXPECT_TRUE(tier2_capture_journal_failed());
  EXPECT_GE(tier2_capture_tables().journal_failures, 3u);

  // A named manifest in a missing directory: the journal cannot open and the
  // checkpoint cannot be written, each said once.
  env_switch_set(kEnvTier2Manifest, (dir_.path + "/missing/cov.json").c_str());
  // The new identity drops the paths settled so far, so the missing directory is tried and its own
  // messages can appear.
  tier2_capture_set_identity("cd", "main", "", "lorom");
  StderrCapture err2;
  tier2_discover(0x008000, 0x00C100, 2, kTier2KindIndirectDispatch, -1);
  tier2_discover(0x008000, 0x00C200, 2, kTier2KindIndirectDispatch, -1);
  EXPECT_EQ(Tier2CoverageWriteDefaultManifest(rtl_game_title()), 0);
  EXPECT_EQ(Tier2CoverageWriteDefaultManifest(rtl_game_title()), 0);
  text = err2.take();
  EXPECT_EQ(count_of(text, "[coverage] cannot open journal: " + dir_.path + "/missing/cov.jsonl\n"), 1u) << text;
  EXPECT_EQ(count_of(text, "[coverage] checkpoint failed; previous export retained: " + dir_.path +
                               "/missing/cov.json\n"),
            1u)
      << text;
  // The three tuples from before plus $C100 and $C200. Setting an identity directly keeps the
  // tables, whereas after a new boot with another ROM they are empty.
  EXPECT_EQ(tier2_capture_tables().count, 5u);
}

TEST_F(CoverageTest, TurningCaptureOffCheckpointsAndKeepsTheTables) {
  capture_on();
  boot_program();
  run_program();
  const std::string manifest = tier2_capture_manifest_path(rtl_game_title());
  EXPECT_FALSE(file_exists(manifest));
  // The environment switch still says on; the launch option outranks it.
  tier2_capture_configure(0, -1, 0);  // the launch option turns it off
  EXPECT_FALSE(tier2_capture_enabled());
  ASSERT_TRUE(file_exists(manifest)) << "the checkpoint hook wrote the manifest";
  EXPECT_EQ(tier2_capture_tables().count, 2u);
  run_program();
  // Record 0 is the fallback at $A100, the first tuple the program discovers. The run made while
  // capture was off leaves it at 1, so the last run below brings it to 2 and not 3.
  EXPECT_EQ(tier2_capture_tables().records[0].completed_hits, 1u) << "nothing is counted while off";
  tier2_capture_configure(0, -1, 1);
  run_program();
  EXPECT_EQ(tier2_capture_tables().records[0].completed_hits, 2u) << "turning it on again continues the tables";
}

TEST_F(CoverageTest, JournalNamingAPipeIsRefusedWithoutWaiting) {
  const std::string fifo = dir_.path + "/pipe.jsonl";
  // Opening a pipe for writing normally blocks until someone reads from it. Nobody does here, so a
  // plain open of the journal would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  env_switch_set(kEnvTier2Journal, fifo.c_str());
  // capture_on is not used, because the journal variable alone has to turn capture on here.
  tier2_capture_configure(0, -1, -1);
  ASSERT_TRUE(tier2_capture_enabled());
  EXPECT_STREQ(tier2_capture_setting_source(), "journal environment");
  boot_program();
  StderrCapture err;
  run_program();
  std::string text = err.take();
  EXPECT_EQ(count_of(text, "[coverage] cannot open journal: " + fifo + "\n"), 1u) << text;
  EXPECT_TRUE(tier2_capture_journal_failed());
  EXPECT_EQ(tier2_capture_tables().count, 2u);
}

TEST_F(CoverageTest, CostOnlyCheckpointAndHandMadeJournalRowsParse) {
  capture_on();
  boot_program();
  run_program();
  ASSERT_EQ(tier2_capture_write_cost_checkpoint(rtl_game_title()), 1);
  const std::string manifest = tier2_capture_manifest_path(nullptr);
  EXPECT_TRUE(python_accepts(manifest, false));
  const std::string doc = read_text_file(manifest);
  EXPECT_NE(doc.find("\"target_pc24\":\"0x008000\",\"entry_mx\":\"M1X0\""), std::string::npos);
  // The tables hold two tuples from the run, yet this checkpoint lists none. The scope field tells
  // a reader that the empty list does not mean nothing was found.
  EXPECT_NE(doc.find("],\"capture_scope\":\"instruction_costs_only\",\"discoveries\":[],\"checkpoint_complete\":true}\n"),
            std::string::npos);
  EXPECT_EQ(doc.find("\"ram_routines\""), std::string::npos);

  // Only the sign selects the counter: positive is observed, zero is bail, negative is pending.
  // The size does not matter, so 5 and -2 each count as 1.
  const struct {
    int sign;
    const char *counts;
  } rows[] = {
      {5, "\"observed_hits\":1,\"bail_hits\":0,\"pending_hits\":0"},
      {0, "\"observed_hits\":0,\"bail_hits\":1,\"pending_hits\":0"},
      {-2, "\"observed_hits\":0,\"bail_hits\":0,\"pending_hits\":1"},
  };
  // The quote inside the site kind would break the JSON string; it comes out as an underscore,
  // "goto_gap". The last argument, 7, fills both the first and the last frame.
  for (const auto &r : rows)
    ASSERT_EQ(tier2_capture_append_discovery(rtl_game_title(), 0x8010, 0x9020, "M1X1", "goto\"gap", r.sign, 7), 1);
  // Rows may still be buffered, so they are flushed before the file is read.
  tier2_capture_flush();
  const std::string journal = tier2_capture_journal_path(nullptr);
  EXPECT_TRUE(python_accepts(journal, true));
  const std::vector<std::string> lines = lines_of(read_text_file(journal));
  ASSERT_EQ(lines.size(), 6u);  // the run's three, then the hand-made ones
  for (size_t i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_NE(lines[3 + i].find("\"row\":{\"site_pc24\":\"0x008010\",\"target_pc24\":\"0x009020\","
                                "\"entry_mx\":\"M1X1\",\"site_kind\":\"goto_gap\","),
              std::string::npos)
        << lines[3 + i];
    EXPECT_NE(lines[3 + i].find(std::string(rows[i].counts) + ",\"first_frame\":7,\"last_frame\":7}}"),
              std::string::npos);
  }
}

// The execution policy with its replacement registry and fallback counter,
// and guarded patches with their registry.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/execution_mode.h"
#include "runtime/guarded_patch.h"
#include "support/test_files.h"

namespace {

constexpr const char kDash[] = "\xE2\x80\x94";

std::string policy_line(const char *policy, const char *def, const char *from, const char *opt,
                        const char *pub, unsigned registered) {
  char buf[256];
  snprintf(buf, sizeof buf,
           "[execution_mode] policy=%s (default %s, from %s) %s optimized=%s publishes=%s "
           "registered=%u\n",
           policy, def, from, kDash, opt, pub, registered);
  return buf;
}

const std::string kNoReplacements = std::string(
    "[execution_mode] no optimized replacements are registered in this build ") + kDash +
    " every policy runs the faithful floor.\n";

class ExecutionModeTest : public ::testing::Test {
 protected:
  void SetUp() override { tarvex_execution_reset_for_tests(); }
  void TearDown() override { tarvex_execution_reset_for_tests(); }
};

TEST_F(ExecutionModeTest, DecidesOnceFromDefaultAndEnvironmentAndReportsIt) {
  struct Case {
    const char *mode_env;   // null: unset
    const char *floor_env;  // null: unset
    ExecutionMode def;
    ExecutionMode expect;
    std::string out;
  } cases[] = {
      {nullptr, nullptr, kExecutionVerify, kExecutionVerify,
       policy_line("verify", "verify", "build default", "allowed", "floor", 0) + kNoReplacements},
      {"HLE", nullptr, kExecutionOff, kExecutionOn,
       policy_line("on", "off", "TARVEX_EXECUTION_MODE", "allowed", "optimized", 0) + kNoReplacements},
      {"lle", nullptr, kExecutionAuto, kExecutionOff,
       policy_line("off", "auto", "TARVEX_EXECUTION_MODE", "blocked", "floor", 0) + kNoReplacements},
      {"Force", nullptr, kExecutionOff, kExecutionForce,
       policy_line("force", "off", "TARVEX_EXECUTION_MODE", "allowed", "optimized", 0) + kNoReplacements},
      {"fast", nullptr, kExecutionAuto, kExecutionAuto,
       "[execution_mode] ignoring TARVEX_EXECUTION_MODE='fast' (expected off|on|force|verify|auto)\n" +
           policy_line("auto", "auto", "build default", "allowed", "optimized", 0) + kNoReplacements},
      {"onx", nullptr, kExecutionOff, kExecutionOff,
       "[execution_mode] ignoring TARVEX_EXECUTION_MODE='onx' (expected off|on|force|verify|auto)\n" +
           policy_line("off", "off", "build default", "blocked", "floor", 0) + kNoReplacements},
      {"", nullptr, kExecutionOn, kExecutionOn,
       policy_line("on", "on", "build default", "allowed", "optimized", 0) + kNoReplacements},
      {"force", "0", kExecutionOff, kExecutionForce,
       policy_line("force", "off", "TARVEX_EXECUTION_MODE", "allowed", "optimized", 0) + kNoReplacements},
      {"force", "1", kExecutionOn, kExecutionOff,
       policy_line("off", "on", "TARVEX_FORCE_FLOOR", "blocked", "floor", 0) + kNoReplacements},
      {nullptr, "", kExecutionOn, kExecutionOn,
       policy_line("on", "on", "build default", "allowed", "optimized", 0) + kNoReplacements},
      {nullptr, nullptr, (ExecutionMode)9, (ExecutionMode)9,
       policy_line("off", "off", "build default", "allowed", "optimized", 0) + kNoReplacements},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.mode_env ? c.mode_env : "(unset)") + " / " +
                 (c.floor_env ? c.floor_env : "(unset)"));
    tarvex_execution_reset_for_tests();
    ScopedEnv env;
    env.Set("TARVEX_EXECUTION_MODE", c.mode_env);
    env.Set("TARVEX_FORCE_FLOOR", c.floor_env);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tarvex_execution_mode(c.def), c.expect);
    // Later calls neither decide again nor report.
    EXPECT_EQ(tarvex_execution_mode(kExecutionForce), c.expect);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.out);
  }
}

TEST_F(ExecutionModeTest, NamesAndPredicates) {
  struct Case {
    int mode;
    const char *name;
    int optimized, floor, failure;
  } cases[] = {
      {0, "off", 0, 1, 0},    {1, "on", 1, 0, 0},   {2, "force", 1, 0, 1}, {3, "verify", 1, 1, 0},
      {4, "auto", 1, 0, 0},   {5, "off", 1, 0, 0},  {-1, "off", 1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_STREQ(tarvex_execution_mode_name(c.mode), c.name);
    EXPECT_EQ(tarvex_execution_optimized_allowed(c.mode), c.optimized);
    EXPECT_EQ(tarvex_execution_publishes_floor(c.mode), c.floor);
    EXPECT_EQ(tarvex_execution_fallback_is_failure(c.mode), c.failure);
  }
}

TEST_F(ExecutionModeTest, RegistryKeepsThirtyTwoNamesAndCountsEveryRegistration) {
  ScopedEnv env("TARVEX_EXECUTION_MODE", "on");
  env.Set("TARVEX_FORCE_FLOOR", nullptr);
  testing::internal::CaptureStderr();
  tarvex_execution_register_optimization(nullptr);
  tarvex_execution_register_optimization("");
  std::string expect;
  for (int i = 0; i < 33; i++) {
    // A temporary name: the registry keeps its own copy.
    std::string name = "opt" + std::to_string(i);
    tarvex_execution_register_optimization(name.c_str());
    expect += "[execution_mode] registered optimization: " + name + "\n";
  }
  EXPECT_EQ(tarvex_execution_optimization_count(), 33u);
  tarvex_execution_mode(kExecutionOff);
  expect += policy_line("on", "off", "TARVEX_EXECUTION_MODE", "allowed", "optimized", 33);
  for (int i = 0; i < 32; i++)
    expect += "[execution_mode]   optimization[" + std::to_string(i) + "]=opt" + std::to_string(i) + "\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expect);
}

TEST_F(ExecutionModeTest, FallbacksPrintTheFirstEightThenEveryTwoHundredFiftySixth) {
  testing::internal::CaptureStderr();
  for (uint32_t i = 1; i <= 512; i++) EXPECT_EQ(tarvex_execution_note_fallback(i == 2 ? nullptr : "blit"), i);
  std::string expect;
  for (uint32_t t : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 256u, 512u})
    expect += std::string("[execution_mode] FALLBACK to floor: ") + (t == 2 ? "(unnamed)" : "blit") +
              " (total " + std::to_string(t) + ")\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expect);
  EXPECT_EQ(tarvex_execution_fallback_count(), 512u);
}

// ---- Guarded patches ----

class GuardedPatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guarded_patch_revert_all();
    while (guarded_patch_registered_count()) guarded_patch_unregister(guarded_patch_registered_at(0));
    memcpy(mem_, "ABCDEFGH", 8);
  }
  void TearDown() override { SetUp(); }
  // Patches "CDE" to "xyz" at offset `at`.
  void make(GuardedPatch *p, int at, const char *name = "p") {
    ASSERT_EQ(guarded_patch_init(p, name, mem_ + at, 3, "CDE", "xyz"), kPatchOk);
  }
  std::string mem() const { return std::string(mem_, 8); }
  char mem_[8];
};

TEST_F(GuardedPatchTest, InitRefusesBadArguments) {
  GuardedPatch p;
  uint8_t bytes[300] = {};
  struct Case {
    void *target;
    size_t length;
    const void *expected, *patch;
  } cases[] = {
      {nullptr, 3, bytes, bytes}, {bytes, 0, bytes, bytes},       {bytes, 257, bytes, bytes},
      {bytes, 3, nullptr, bytes}, {bytes, 3, bytes, nullptr},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(guarded_patch_init(&p, "x", c.target, c.length, c.expected, c.patch), kPatchInvalid);
    EXPECT_EQ(p.last_status, kPatchInvalid);
    EXPECT_EQ(guarded_patch_apply(&p), kPatchInvalid);
    EXPECT_EQ(guarded_patch_register(&p), kPatchInvalid);
  }
  EXPECT_EQ(guarded_patch_init(nullptr, "x", bytes, 3, bytes, bytes), kPatchInvalid);
  EXPECT_EQ(guarded_patch_apply(nullptr), kPatchInvalid);
  EXPECT_EQ(guarded_patch_init(&p, nullptr, bytes, 256, bytes, bytes), kPatchOk);
  EXPECT_STREQ(p.name, "guarded_patch");
  EXPECT_EQ(p.length, 256u);
}

TEST_F(GuardedPatchTest, ApplyAndRevertCheckTheTargetFirst) {
  GuardedPatch p;
  make(&p, 2);
  EXPECT_EQ(guarded_patch_verify(&p), kPatchOk);
  EXPECT_EQ(guarded_patch_apply(&p), kPatchOk);
  EXPECT_EQ(mem(), "ABxyzFGH");
  EXPECT_EQ(guarded_patch_verify(&p), kPatchOk);
  // A second apply writes nothing.
  mem_[3] = 'Q';
  EXPECT_EQ(guarded_patch_apply(&p), kPatchAlreadyApplied);
  EXPECT_EQ(mem(), "ABxQzFGH");
  EXPECT_EQ(p.apply_count, 1u);
  // Overwritten by other code: the revert says so, yet restores.
  EXPECT_EQ(guarded_patch_verify(&p), kPatchPatchMismatch);
  EXPECT_EQ(guarded_patch_revert(&p), kPatchPatchMismatch);
  EXPECT_STREQ(guarded_patch_status_name(p.last_status), "patch-mismatch");
  EXPECT_EQ(mem(), "ABCDEFGH");
  EXPECT_EQ(p.mismatch_count, 2u);
  EXPECT_EQ(guarded_patch_revert(&p), kPatchNotApplied);
  // A target that no longer holds the expected bytes is left alone.
  mem_[2] = '#';
  EXPECT_EQ(guarded_patch_apply(&p), kPatchExpectedMismatch);
  EXPECT_EQ(mem(), "AB#DEFGH");
  EXPECT_EQ(p.applied, 0u);
  EXPECT_EQ(p.mismatch_count, 3u);
  EXPECT_EQ(guarded_patch_verify(&p), kPatchExpectedMismatch);
  EXPECT_EQ(p.last_status, kPatchExpectedMismatch);
}

TEST_F(GuardedPatchTest, RegistryHoldsSixtyFourOnceEach) {
  static GuardedPatch many[65];
  static char bytes[65][3];
  for (int i = 0; i < 65; i++) {
    memcpy(bytes[i], "CDE", 3);
    ASSERT_EQ(guarded_patch_init(&many[i], "m", bytes[i], 3, "CDE", "xyz"), kPatchOk);
  }
  for (int i = 0; i < 64; i++) EXPECT_EQ(guarded_patch_register(&many[i]), kPatchOk);
  EXPECT_EQ(guarded_patch_register(&many[3]), kPatchOk);  // already there
  EXPECT_EQ(guarded_patch_registered_count(), 64);
  EXPECT_EQ(guarded_patch_register(&many[64]), kPatchRegistryFull);
  EXPECT_STREQ(guarded_patch_status_name(kPatchRegistryFull), "registry-full");
  // Unregistering moves the last entry into the freed slot.
  guarded_patch_unregister(&many[3]);
  EXPECT_EQ(guarded_patch_registered_count(), 63);
  EXPECT_EQ(guarded_patch_registered_at(3), &many[63]);
  EXPECT_EQ(guarded_patch_registered_at(63), nullptr);
  EXPECT_EQ(guarded_patch_registered_at(-1), nullptr);
  guarded_patch_unregister(&many[3]);
  EXPECT_EQ(guarded_patch_registered_count(), 63);
  while (guarded_patch_registered_count()) guarded_patch_unregister(guarded_patch_registered_at(0));
}

TEST_F(GuardedPatchTest, SuspendAndResumeNest) {
  GuardedPatch a, b;
  make(&a, 2, "a");
  ASSERT_EQ(guarded_patch_init(&b, "b", mem_ + 6, 2, "GH", "gh"), kPatchOk);
  ASSERT_EQ(guarded_patch_register(&a), kPatchOk);
  ASSERT_EQ(guarded_patch_register(&b), kPatchOk);
  ASSERT_EQ(guarded_patch_apply(&a), kPatchOk);
  ASSERT_EQ(guarded_patch_apply(&b), kPatchOk);
  EXPECT_EQ(mem(), "ABxyzFgh");
  guarded_patch_suspend_all();
  guarded_patch_suspend_all();
  EXPECT_EQ(mem(), "ABCDEFGH");
  EXPECT_EQ(a.suspended, 1u);
  // Suspended patches are not applied over, nor reverted.
  EXPECT_EQ(guarded_patch_revert(&a), kPatchNotApplied);
  EXPECT_EQ(guarded_patch_verify(&a), kPatchOk);
  guarded_patch_resume_all();
  EXPECT_EQ(mem(), "ABCDEFGH");  // one resumption of two: still lifted
  EXPECT_EQ(guarded_patch_suspend_depth(), 1);
  guarded_patch_resume_all();
  EXPECT_EQ(mem(), "ABxyzFgh");
  EXPECT_EQ(a.suspended, 0u);
  EXPECT_EQ(a.applied, 1u);
  guarded_patch_resume_all();  // at depth 0 nothing happens
  EXPECT_EQ(guarded_patch_suspend_depth(), 0);
  EXPECT_EQ(mem(), "ABxyzFgh");

  // Overwritten while suspended: the final resumption abandons that patch.
  guarded_patch_suspend_all();
  mem_[6] = '!';
  guarded_patch_resume_all();
  EXPECT_EQ(mem(), "ABxyzF!H");
  EXPECT_EQ(b.applied, 0u);
  EXPECT_EQ(b.last_status, kPatchExpectedMismatch);
  EXPECT_EQ(a.last_status, kPatchOk);

  // Overwritten while applied: suspension restores anyway and says so.
  mem_[4] = '?';
  guarded_patch_suspend_all();
  EXPECT_EQ(a.last_status, kPatchPatchMismatch);
  EXPECT_EQ(mem(), "ABCDEF!H");
  guarded_patch_resume_all();
  EXPECT_EQ(mem(), "ABxyzF!H");
}

TEST_F(GuardedPatchTest, RevertAllRestoresAndClearsEveryState) {
  GuardedPatch a, b;
  make(&a, 2, "a");
  ASSERT_EQ(guarded_patch_init(&b, "b", mem_ + 6, 2, "GH", "gh"), kPatchOk);
  guarded_patch_register(&a);
  guarded_patch_register(&b);
  guarded_patch_apply(&a);
  guarded_patch_apply(&b);
  mem_[7] = '*';
  guarded_patch_suspend_all();  // depth 1, both lifted
  EXPECT_EQ(mem(), "ABCDEFGH");
  guarded_patch_apply(&a);  // re-applied on its own while the others stay lifted
  EXPECT_EQ(mem(), "ABxyzFGH");
  guarded_patch_revert_all();
  EXPECT_EQ(mem(), "ABCDEFGH");
  EXPECT_EQ(guarded_patch_suspend_depth(), 0);
  for (GuardedPatch *p : {&a, &b}) {
    EXPECT_EQ(p->applied, 0u);
    EXPECT_EQ(p->suspended, 0u);
  }
  EXPECT_EQ(b.last_status, kPatchPatchMismatch);  // set when it was suspended
}

TEST(GuardedPatchNames, EveryStatusHasItsText) {
  const char *names[] = {"ok", "already-applied", "not-applied", "expected-mismatch",
                         "patch-mismatch", "invalid", "registry-full", "unknown"};
  for (uint32_t i = 0; i < 8; i++) EXPECT_STREQ(guarded_patch_status_name(i), names[i]);
  EXPECT_STREQ(guarded_patch_status_name(0xFFFFFFFFu), "unknown");
}

}  // namespace

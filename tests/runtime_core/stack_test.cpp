// Guest call stack and native return protocol: frames, skip arithmetic, the
// 64-frame cap, tail-call context, interrupt depth, unresolved abandons and
// the dumps.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/common_cpu_infra.h"
#include "runtime/cpu_state.h"
#include "runtime/rtl_io.h"
#include "support/doubles/doubles.h"
#include "support/switch_guard.h"
#include "test_util.h"

namespace {

struct Frame {
  uint16_t entry_s;
  bool interp = false;  // pushed as an interpreter frame (never matched)
  bool tail = false;    // entered by a tail call
  uint8_t hrv = 2;
};

// Names outlive the stack that points at them.
const char *kNames[] = {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7"};

void build(const std::vector<Frame> &frames) {
  recomp_stack_reset();
  for (size_t i = 0; i < frames.size(); i++) {
    const Frame &f = frames[i];
    g_cpu.S = f.entry_s;
    g_cpu.host_return_valid = f.hrv;
    if (f.tail) cpu_tailcall_inherit_return_context(f.entry_s, f.hrv);
    if (f.interp)
      RecompStackPushInterpreter(kNames[i]);
    else
      RecompStackPush(kNames[i]);
    if (f.tail) {
      uint16_t s;
      uint8_t h;
      ASSERT_EQ(cpu_take_tailcall_return_context(&s, &h), 1);
    }
  }
}

class RuntimeStack : public ::testing::Test {
 protected:
  void SetUp() override {
    dbl_reset();
    cpu_state_init(&g_cpu, g_ram);
    recomp_stack_reset();
    snes_frame_counter = 0;
    unresolved_abandons_reset();
  }
  void TearDown() override { recomp_stack_reset(); }
};

TEST_F(RuntimeStack, PushRecordsEntryStateAndPopReturnsNewTop) {
  const uint8_t hrvs[] = {2, 3, 0, 1, 7};
  const uint8_t recorded[] = {2, 3, 0, 0, 0};
  for (int i = 0; i < 5; i++) {
    g_cpu.S = (uint16_t)(0x1F0 - i * 3);
    g_cpu.host_return_valid = hrvs[i];
    RecompStackPush(kNames[i]);
    EXPECT_EQ(g_native_call.g_recomp_stack_top, i + 1);
    EXPECT_STREQ(g_native_call.g_recomp_stack[i], kNames[i]);
    EXPECT_EQ(g_native_call.g_cpu_entry_s[i], 0x1F0 - i * 3);
    EXPECT_EQ(g_native_call.g_cpu_entry_return_frame[i], recorded[i]) << "hrv " << (int)hrvs[i];
    EXPECT_EQ(g_native_call.g_cpu_entry_s_valid[i], 1);
    EXPECT_EQ(g_native_call.g_cpu_entry_tailcall[i], 0);
    EXPECT_STREQ(g_native_call.g_last_recomp_func, kNames[i]);
  }
  RecompStackPushInterpreter("interp");
  EXPECT_EQ(g_native_call.g_cpu_entry_s_valid[5], 0);
  EXPECT_STREQ(g_native_call.g_last_recomp_func, "interp");
  EXPECT_STREQ(RecompStackPopYield(), "f4");
  for (int i = 4; i >= 1; i--) {
    EXPECT_STREQ(RecompStackPop(), kNames[i - 1]);
    EXPECT_STREQ(g_native_call.g_last_recomp_func, kNames[i - 1]);
  }
  EXPECT_STREQ(RecompStackPop(), "(none)");
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  // Popping an empty stack only names no routine.
  g_native_call.g_last_recomp_func = "stale";
  EXPECT_STREQ(RecompStackPop(), "(none)");
  EXPECT_STREQ(g_native_call.g_last_recomp_func, "(none)");
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

struct SkipCase {
  const char *what;
  std::vector<Frame> frames;
  uint16_t ret_s;
  int expected;
};

TEST_F(RuntimeStack, AncestorSkipArithmetic) {
  const SkipCase cases[] = {
      {"direct caller gives 1", {{0x1F0}, {0x1E0}, {0x1D0}}, 0x1E0, 1},
      {"top 5, match at 1, two normal frames above", {{0x1F0}, {0x1E0}, {0x1D0}, {0x1C0}, {0x1B0}},
       0x1E0, 3},
      {"two tail frames above the match do not count",
       {{0x1F0}, {0x1E0}, {0x1D0, false, true}, {0x1C0, false, true}}, 0x1F0, 1},
      {"tail frames mixed with normal ones",
       {{0x1F0}, {0x1E0}, {0x1D0}, {0x1C0, false, true}, {0x1B0}}, 0x1F0, 3},
      {"the top frame itself is never searched", {{0x1F0}, {0x1E0}, {0x1D0}}, 0x1D0, -1},
      {"no frame matches", {{0x1F0}, {0x1E0}, {0x1D0}}, 0x1A0, -1},
      {"interpreter frame is skipped", {{0x1F0}, {0x1E0, true}, {0x1D0}}, 0x1E0, -1},
      {"interpreter frame with the same S is passed over",
       {{0x1F0}, {0x1F0, true}, {0x1D0}}, 0x1F0, 2},
      {"the nearest match wins", {{0x1E0}, {0x1E0}, {0x1D0}}, 0x1E0, 1},
      {"one frame", {{0x1F0}}, 0x1F0, -1},
      {"no frame", {}, 0x1F0, -1},
  };
  for (const SkipCase &c : cases) {
    SCOPED_TRACE(c.what);
    build(c.frames);
    EXPECT_EQ(cpu_resolve_ancestor_skip(c.ret_s), c.expected);
  }
}

TEST_F(RuntimeStack, PostReturnSkipMatchesEntryPlusReturnSize) {
  const SkipCase cases[] = {
      {"caller after its return", {{0x1F0, false, false, 3}, {0x1E0, false, false, 2}, {0x1D0}},
       0x1E2, 1},
      {"grandcaller after its return",
       {{0x1F0, false, false, 3}, {0x1E0, false, false, 2}, {0x1D0}}, 0x1F3, 2},
      {"entry S alone does not match",
       {{0x1F0, false, false, 3}, {0x1E0, false, false, 2}, {0x1D0}}, 0x1F0, -1},
      {"size 0 matches the entry S", {{0x1F0, false, false, 0}, {0x1E0}}, 0x1F0, 1},
      {"wraps at 16 bits", {{0xFFFE, false, false, 3}, {0x1E0}}, 0x0001, 1},
      {"interpreter frame is never matched", {{0x1F0, true, false, 3}, {0x1E0}}, 0x1F3, -1},
      {"one frame", {{0x1F0, false, false, 3}}, 0x1F3, -1},
  };
  for (const SkipCase &c : cases) {
    SCOPED_TRACE(c.what);
    build(c.frames);
    EXPECT_EQ(cpu_resolve_post_return_skip(c.ret_s), c.expected);
  }
}

TEST_F(RuntimeStack, SkipSearchesRefuseDepthsAbove64) {
  build({{0x1F0}, {0x1E0}, {0x1D0}});
  ASSERT_EQ(cpu_resolve_ancestor_skip(0x1F0), 2);
  g_native_call.g_recomp_stack_top = 65;
  EXPECT_EQ(cpu_resolve_ancestor_skip(0x1F0), -1);
  EXPECT_EQ(cpu_resolve_post_return_skip(0x1F2), -1);
  g_native_call.g_recomp_stack_top = 3;
  // Frames pushed past the cap are real frames above the recorded ones, so no
  // count over the recorded frames is right.
  recomp_stack_reset();
  g_cpu.S = 0x1F0;
  for (int i = 0; i < 65; i++) RecompStackPush("deep");
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 64);
  EXPECT_EQ(cpu_resolve_ancestor_skip(0x1F0), -1);
  RecompStackPop();
  EXPECT_EQ(cpu_resolve_ancestor_skip(0x1F0), 1);  // back to 64 recorded frames
}

TEST_F(RuntimeStack, PushesBeyond64AreCountedAndPoppedFirst) {
  static char names[66][16];
  for (int i = 0; i < 66; i++) snprintf(names[i], sizeof(names[i]), "f%d", i);
  for (int i = 0; i < 64; i++) RecompStackPush(names[i]);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 64);
  RecompStackPush(names[64]);
  RecompStackPush(names[65]);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 64);
  EXPECT_EQ(recomp_stack_overflow(), 2u);
  EXPECT_STREQ(g_native_call.g_last_recomp_func, "f65");
  EXPECT_STREQ(g_native_call.g_recomp_stack[63], "f63");
  // The two unrecorded frames leave first; the recorded top stays.
  EXPECT_STREQ(RecompStackPop(), "f63");
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 64);
  EXPECT_STREQ(RecompStackPopYield(), "f63");
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 64);
  EXPECT_EQ(recomp_stack_overflow(), 0u);
  EXPECT_STREQ(RecompStackPop(), "f62");
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 63);
  for (int i = 62; i >= 1; i--) ASSERT_STREQ(RecompStackPop(), names[i - 1]);
  EXPECT_STREQ(RecompStackPop(), "(none)");
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

TEST_F(RuntimeStack, PrologueEntrySLandsInItsOwnFrameOnly) {
  g_cpu.S = 0x1F0;
  RecompStackPush("a");
  recomp_stack_set_entry_s(0x1E8);
  EXPECT_EQ(g_native_call.g_cpu_entry_s[0], 0x1E8);
  for (int i = 1; i < 64; i++) RecompStackPush("b");
  recomp_stack_set_entry_s(0x1A0);
  RecompStackPush("beyond the cap");
  recomp_stack_set_entry_s(0x100);  // an unrecorded frame's prologue
  EXPECT_EQ(g_native_call.g_cpu_entry_s[63], 0x1A0);
  RecompStackPop();
  EXPECT_EQ(cpu_resolve_ancestor_skip(0x1E8), 63);  // 1 + slots 2..63
  recomp_stack_reset();
  recomp_stack_set_entry_s(0x100);  // empty stack: nothing to set
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

TEST_F(RuntimeStack, TailcallContextIsTakenOnceAndMarksTheTopFrame) {
  uint16_t s = 0xAAAA;
  uint8_t h = 0x55;
  RecompStackPush("caller");
  EXPECT_EQ(cpu_take_tailcall_return_context(&s, &h), 0);
  EXPECT_EQ(s, 0xAAAA);
  EXPECT_EQ(h, 0x55);
  EXPECT_EQ(g_native_call.g_cpu_entry_tailcall[0], 0);

  cpu_tailcall_inherit_return_context(0x1F0, 3);
  RecompStackPush("callee");
  EXPECT_EQ(cpu_take_tailcall_return_context(&s, &h), 1);
  EXPECT_EQ(s, 0x1F0);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(g_native_call.g_cpu_entry_tailcall[1], 1);
  EXPECT_EQ(g_native_call.g_cpu_entry_tailcall[0], 0);
  EXPECT_EQ(g_native_call.g_cpu_entry_s_valid[1], 1);
  EXPECT_EQ(cpu_take_tailcall_return_context(&s, &h), 0);

  // Entry S only.
  cpu_tailcall_inherit_return_context(0x1E0, 2);
  EXPECT_EQ(cpu_take_tailcall_return_context(&s, nullptr), 1);
  EXPECT_EQ(s, 0x1E0);
}

TEST_F(RuntimeStack, YieldPathTakeInvalidatesTheTopFrame) {
  RecompStackPush("a");
  RecompStackPush("b");
  uint8_t h = 0;
  EXPECT_EQ(cpu_take_tailcall_return_context(nullptr, &h), 0);
  EXPECT_EQ(g_native_call.g_cpu_entry_s_valid[1], 0);
  EXPECT_EQ(g_native_call.g_cpu_entry_s_valid[0], 1);
  RecompStackPop();
  cpu_tailcall_inherit_return_context(0x1D0, 3);
  EXPECT_EQ(cpu_take_tailcall_return_context(nullptr, &h), 1);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(g_native_call.g_cpu_entry_s_valid[0], 0);
  EXPECT_EQ(g_native_call.g_cpu_entry_tailcall[0], 0);
  EXPECT_EQ(g_native_call.g_tailcall_context_valid, 0);
  // An empty stack has no frame to mark.
  recomp_stack_reset();
  cpu_tailcall_inherit_return_context(0x1D0, 3);
  EXPECT_EQ(cpu_take_tailcall_return_context(nullptr, nullptr), 1);
}

TEST_F(RuntimeStack, TailcallContextSaveRestore) {
  cpu_tailcall_inherit_return_context(0x1C0, 2);
  TailcallContextSnapshot snap{};
  cpu_tailcall_context_save(&snap);
  EXPECT_EQ(snap.valid, 1);
  EXPECT_EQ(snap.entry_s, 0x1C0);
  EXPECT_EQ(snap.hrv, 2);
  uint16_t s;
  ASSERT_EQ(cpu_take_tailcall_return_context(&s, nullptr), 1);
  cpu_tailcall_context_restore(&snap);
  EXPECT_EQ(cpu_take_tailcall_return_context(&s, nullptr), 1);
  EXPECT_EQ(s, 0x1C0);
  cpu_tailcall_context_save(nullptr);
  cpu_tailcall_context_restore(nullptr);
  EXPECT_EQ(g_native_call.g_tailcall_context_valid, 0);
}

TEST_F(RuntimeStack, InterruptDepthNeverGoesBelowZero) {
  EXPECT_EQ(cpu_interrupt_context_active(), 0);
  cpu_interrupt_context_enter();
  cpu_interrupt_context_enter();
  EXPECT_EQ(cpu_interrupt_context_active(), 1);
  EXPECT_EQ(cpu_interrupt_context_leave(), 1u);
  EXPECT_EQ(cpu_interrupt_context_leave(), 0u);
  EXPECT_EQ(cpu_interrupt_context_leave(), 0u);
  EXPECT_EQ(cpu_interrupt_context_active(), 0);
}

TEST_F(RuntimeStack, ResetEmptiesEverythingAFrameLeavesBehind) {
  RecompStackPush("a");
  for (int i = 0; i < 70; i++) RecompStackPush("deep");
  cpu_tailcall_inherit_return_context(0x100, 2);
  cpu_interrupt_context_enter();
  recomp_stack_reset();
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  EXPECT_EQ(recomp_stack_overflow(), 0u);
  EXPECT_EQ(g_native_call.g_tailcall_context_valid, 0);
  EXPECT_EQ(cpu_interrupt_context_active(), 0);
}

TEST_F(RuntimeStack, AbandonRestoresTheBalancedStackPointer) {
  struct Case {
    uint8_t hrv;
    uint16_t entry_s, s_after;
  } cases[] = {{2, 0x1F0, 0x1F2}, {3, 0x1F0, 0x1F3}, {0, 0x1F0, 0x1F0}, {3, 0xFFFE, 0x0001}};
  testing::internal::CaptureStderr();
  for (const Case &c : cases) {
    g_cpu.S = 0x1000;
    EXPECT_EQ(cpu_unresolved_abandon_balanced(&g_cpu, 0x00C123, c.entry_s, c.hrv), 0u);
    EXPECT_EQ(g_cpu.S, c.s_after);
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(unresolved_abandons().count, 1);
  EXPECT_EQ(unresolved_abandons().total, 4u);
  EXPECT_EQ(unresolved_abandons().sites[0].hits, 4u);
}

TEST_F(RuntimeStack, AbandonSitesAreRecordedWithFirstAndLastFrame) {
  snes_frame_counter = 7;
  testing::internal::CaptureStderr();
  cpu_unresolved_abandon_balanced(&g_cpu, 0x01ABCD, 0x1F0, 3);
  std::string first = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first,
            "[unresolved-abandon] first hit site=$01ABCD frame=7 entry_s=$01F0 hrv=3 (handler side "
            "effects SKIPPED — authorize this dispatch)\n");
  snes_frame_counter = 9;
  testing::internal::CaptureStderr();
  cpu_unresolved_abandon_balanced(&g_cpu, 0x01ABCD, 0x1E0, 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const UnresolvedAbandonSite &r = unresolved_abandons().sites[0];
  EXPECT_EQ(r.site, 0x01ABCDu);
  EXPECT_EQ(r.hits, 2u);
  EXPECT_EQ(r.first_frame, 7);
  EXPECT_EQ(r.last_frame, 9);
  EXPECT_EQ(r.last_hrv, 2);
}

TEST_F(RuntimeStack, LegacyReturnSizeWarnsOnceAndRestoresEntryS) {
  g_cpu.S = 0x1A0;
  testing::internal::CaptureStderr();
  cpu_unresolved_abandon_balanced(&g_cpu, 0x008123, 0x1F0, 1);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_cpu.S, 0x1F0);
  const std::string warning =
      "[abandon_balanced] LEGACY hrv==1 seen at $008123 (S=$01A0 entry_s=$01F0) — a "
      "host_return_valid setter still writes boolean 1; frame size unknown, restoring entry "
      "baseline only\n";
  EXPECT_EQ(out.substr(0, warning.size()), warning);
  EXPECT_NE(out.find("hrv=0 (handler"), std::string::npos);  // counted as size 0
  testing::internal::CaptureStderr();
  cpu_unresolved_abandon_balanced(&g_cpu, 0x008123, 0x1E0, 1);
  cpu_unresolved_abandon_balanced(&g_cpu, 0x008200, 0x1E0, 1);
  out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find("LEGACY"), std::string::npos);
  EXPECT_EQ(g_cpu.S, 0x1E0);
}

TEST_F(RuntimeStack, The257thSiteIsCountedOnlyAsOverflow) {
  testing::internal::CaptureStderr();
  for (uint32_t i = 0; i < 256; i++) cpu_unresolved_abandon_balanced(&g_cpu, 0x008000 + i, 0x1F0, 2);
  EXPECT_EQ(unresolved_abandons().count, 256);
  EXPECT_EQ(unresolved_abandons().overflow, 0u);
  g_cpu.S = 0;
  cpu_unresolved_abandon_balanced(&g_cpu, 0x09FFFF, 0x1F0, 3);
  cpu_unresolved_abandon_balanced(&g_cpu, 0x09FFFF, 0x1F0, 3);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find("site=$09FFFF"), std::string::npos);
  EXPECT_EQ(g_cpu.S, 0x1F3);  // still balanced
  EXPECT_EQ(unresolved_abandons().count, 256);
  EXPECT_EQ(unresolved_abandons().overflow, 2u);
  EXPECT_EQ(unresolved_abandons().total, 258u);
  uint64_t hits = 0;
  for (int i = 0; i < 256; i++) {
    EXPECT_NE(unresolved_abandons().sites[i].site, 0x09FFFFu);
    hits += unresolved_abandons().sites[i].hits;
  }
  EXPECT_EQ(hits, 256u);
  // A known site still counts after the table filled.
  cpu_unresolved_abandon_balanced(&g_cpu, 0x008005, 0x1F0, 2);
  EXPECT_EQ(unresolved_abandons().sites[5].hits, 2u);
  EXPECT_EQ(unresolved_abandons().overflow, 2u);
}

TEST_F(RuntimeStack, AbandonJsonDump) {
  EXPECT_EQ(capture_stream(CpuUnresolvedAbandonDumpJson),
            "  \"unresolved_abandons\": {\n    \"total_hits\": 0,\n    \"distinct_sites\": 0,\n"
            "    \"overflowed_hits\": 0,\n    \"sites\": [\n    ]\n  },\n");
  testing::internal::CaptureStderr();
  snes_frame_counter = 3;
  cpu_unresolved_abandon_balanced(&g_cpu, 0x00C0DE, 0x1F0, 2);
  snes_frame_counter = 5;
  cpu_unresolved_abandon_balanced(&g_cpu, 0x00C0DE, 0x1F0, 3);
  cpu_unresolved_abandon_balanced(&g_cpu, 0x7E1000, 0x1F0, 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(capture_stream(CpuUnresolvedAbandonDumpJson),
            "  \"unresolved_abandons\": {\n    \"total_hits\": 3,\n    \"distinct_sites\": 2,\n"
            "    \"overflowed_hits\": 0,\n    \"sites\": [\n"
            "      {\"site\": \"0x00C0DE\", \"hits\": 2, \"first_frame\": 3, \"last_frame\": 5, "
            "\"last_hrv\": 3},\n"
            "      {\"site\": \"0x7E1000\", \"hits\": 1, \"first_frame\": 5, \"last_frame\": 5, "
            "\"last_hrv\": 0}\n    ]\n  },\n");
}

TEST_F(RuntimeStack, FixedJsonMembers) {
  EXPECT_EQ(capture_stream(RecompStackBalDumpJson),
            "  \"stack_balance\": [],\n  \"stack_balance_disabled\": true,\n");
  EXPECT_EQ(capture_stream(CpuDispatchLogDumpJson),
            "  \"dispatch_log\": {\"disabled\":true,\"total\":0,\"shown\":0,\"events\":[]},\n");
  testing::internal::CaptureStderr();
  RecompStackBalDumpStderr();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "=== stack-balance auditor: disabled ===\n");
  EXPECT_EQ(recomp_snap_lookup(), 0);
}

TEST_F(RuntimeStack, StackDumps) {
  build({{0x1F0, false, false, 3}, {0x1E0, true, false, 0}, {0x1D0, false, true, 2}});
  testing::internal::CaptureStderr();
  RecompStackDump();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Recomp call stack (3 deep):\n  [0] f2\n  [1] f1\n  [2] f0\n");
  EXPECT_EQ(capture_stream([](FILE *f) { recomp_dump_frame_array(f, 0x1E0); }),
            "    [ 2] entry_s=$01D0 hrv=2 f2 (tail)   <- innermost\n"
            "    [ 1] entry_s=$01E0 hrv=0 f1   <== MATCH\n"
            "    [ 0] entry_s=$01F0 hrv=3 f0\n");
  g_native_call.g_recomp_stack[1] = nullptr;
  EXPECT_EQ(capture_stream([](FILE *f) { recomp_dump_frame_array(f, 0); }),
            "    [ 2] entry_s=$01D0 hrv=2 f2 (tail)   <- innermost\n"
            "    [ 1] entry_s=$01E0 hrv=0 ?\n"
            "    [ 0] entry_s=$01F0 hrv=3 f0\n");
}

TEST_F(RuntimeStack, StackCapAbortSwitch) {
  fresh_child_processes();
  static char names[64][16];
  for (int i = 0; i < 64; i++) snprintf(names[i], sizeof(names[i]), "f%d", i);
  std::string expected = "\n[recomp-stack-cap] next=one_too_many depth=64\nRecomp call stack (64 deep):\n";
  for (int i = 0; i < 64; i++) expected += "  [" + std::to_string(i) + "] f" + std::to_string(63 - i) + "\n";
  EXPECT_EXIT(
      {
        env_switch_set(kEnvStackCapAbort, "");  // any value, even empty
        for (int i = 0; i < 64; i++) RecompStackPush(names[i]);
        RecompStackPush("one_too_many");
        fprintf(stderr, "not aborted\n");
        exit(0);
      },
      testing::KilledBySignal(SIGABRT), exactly(expected));
  // A null name is printed as such.
  EXPECT_EXIT(
      {
        env_switch_set(kEnvStackCapAbort, "1");
        for (int i = 0; i < 64; i++) RecompStackPush(names[i]);
        RecompStackPush(nullptr);
        exit(0);
      },
      testing::KilledBySignal(SIGABRT), literal("[recomp-stack-cap] next=(null) depth=64\n"));
}

TEST_F(RuntimeStack, AncestorTrapSwitch) {
  const std::string expected =
      "[trap-anc] f4 ret_s=$01F0 top=3 -> skip=2\n"
      "    [ 2] entry_s=$01D0 hrv=2 f2   <- innermost\n"
      "    [ 1] entry_s=$01E0 hrv=2 main_beta_loop\n"
      "    [ 0] entry_s=$01F0 hrv=2 f0   <== MATCH\n"
      "[trap-anc] f5 ret_s=$0100 top=3 -> skip=-1\n"
      "    [ 2] entry_s=$01D0 hrv=2 f2   <- innermost\n"
      "    [ 1] entry_s=$01E0 hrv=2 main_beta_loop\n"
      "    [ 0] entry_s=$01F0 hrv=2 f0\n";
  struct Switches {
    ScopedSwitch list, frames;
    Switches(const char *l, const char *f) : list(kEnvTrapAncestor, l), frames(kEnvTrapAncestorFrames, f) {}
  };
  {
    Switches sw("zzz,,beta", "4-5");
    build({{0x1F0}, {0x1E0}, {0x1D0}});
    g_native_call.g_recomp_stack[1] = "main_beta_loop";
    testing::internal::CaptureStderr();
    snes_frame_counter = 3;
    cpu_resolve_ancestor_skip(0x1F0);  // before the frame range: silent
    snes_frame_counter = 4;
    cpu_resolve_ancestor_skip(0x1F0);
    snes_frame_counter = 5;
    cpu_resolve_ancestor_skip(0x100);
    snes_frame_counter = 6;
    cpu_resolve_ancestor_skip(0x1F0);  // after it
    g_native_call.g_recomp_stack_top = 1;
    snes_frame_counter = 4;
    cpu_resolve_ancestor_skip(0x1F0);  // depth out of range: no search, no trap
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
  }
  // "0" as the second frame number means every frame; no fragment matching means silence.
  {
    Switches sw("f1", "4-0");
    build({{0x1F0}, {0x1E0}, {0x1D0}});
    snes_frame_counter = 1000;
    testing::internal::CaptureStderr();
    cpu_resolve_post_return_skip(0x1F2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("[trap-anc] f1000 ret_s=$01F2 top=3 -> skip=2\n", 0), 0u) << err;
  }
  {
    Switches sw("nomatch", nullptr);
    build({{0x1F0}, {0x1E0}, {0x1D0}});
    testing::internal::CaptureStderr();
    cpu_resolve_ancestor_skip(0x1F0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  // Without the switch nothing is reported.
  build({{0x1F0}, {0x1E0}, {0x1D0}});
  testing::internal::CaptureStderr();
  cpu_resolve_ancestor_skip(0x1F0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

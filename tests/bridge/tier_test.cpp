// Tier dispatch: every entry point against every kind of run result.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bridge_fixture.h"
#include "platform/env_switches.h"
#include "runtime/native_template.h"
#include "support/test_files.h"

namespace {

// Guest code the nested runs interpret.
constexpr uint32_t kCapTarget = 0x00A100;      // BRA to itself: the step cap, result 0
constexpr uint32_t kRetTarget = 0x00A110;      // RTS past the exit S: result 1
constexpr uint32_t kSkipTarget = 0x00A120;     // JSR to a native routine answering skip 3
constexpr uint32_t kUnwindTarget = 0x00A130;   // JSR to a native routine past the deadline
constexpr uint32_t kRtiTarget = 0x00A140;      // RTI
constexpr uint32_t kSkipRtiTarget = 0x00A150;  // JSR (skip 3) / RTI
constexpr uint32_t kUnwindRtiTarget = 0x00A160;
constexpr uint32_t kSpinTarget = 0x00A170;     // where a yield hands the owner run
constexpr uint32_t kSite = 0x00A800;
constexpr uint16_t kLanding = 0x8300;

enum Col { kColCap, kColRet, kColSkip, kColUnwind };

// Native callee answering a skip count of 3.
uint32_t body_00_9900(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  KVL_BLOCK(0x9900, 2);
  RecompStackPop();
  return 3;
}
KVL_NATIVE_WRAPPER(fn_00_9900_M1X0, 0x9900, body_00_9900)

// Native routine whose wrapper finds the deadline passed (its body marks).
uint32_t body_00_9A00(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  KVL_BLOCK(0x9A00, 2);
  cpu_write8(cpu, 0, kMarkA, 0xEE);
  return native_rts(cpu, &f, 0x009A00);
}
KVL_NATIVE_WRAPPER(fn_00_9A00_M1X0, 0x9A00, body_00_9A00)

uint32_t target_for(Col col, bool interrupt, bool yields_under_bounce) {
  switch (col) {
    case kColCap: return kCapTarget;
    case kColRet: return interrupt ? kRtiTarget : kRetTarget;
    case kColSkip: return interrupt ? kSkipRtiTarget : kSkipTarget;
    default: return yields_under_bounce ? kSpinTarget : interrupt ? kUnwindRtiTarget : kUnwindTarget;
  }
}

// What one cell expects of S afterwards (0 = no expectation) and whether it
// ends in an unresolved abandon.
struct CellOut {
  uint16_t expect_s;
  bool abandon;
};

typedef uint32_t (*CallFn)(CpuState *cpu, Col col, CellOut *out);

uint32_t call_dispatch(CpuState *cpu, Col col, CellOut *out) {
  push_return16(cpu, kLanding);
  uint16_t s = cpu->S;
  out->expect_s = col == kColCap ? s : col == kColRet ? (uint16_t)(s + 2) : 0;
  return interp_tier_dispatch(cpu, target_for(col, false, false));
}

uint32_t call_interrupt(CpuState *cpu, Col col, CellOut *out) {
  g_ram[cpu->S--] = 0x00;                  // PB
  g_ram[cpu->S--] = (uint8_t)(kLanding >> 8);
  g_ram[cpu->S--] = (uint8_t)kLanding;
  g_ram[cpu->S--] = 0x24;                  // P: I set, 8-bit A, 16-bit index
  uint16_t s = cpu->S;
  out->expect_s = col == kColCap ? s : col == kColRet ? (uint16_t)(s + 4) : 0;
  return interp_tier_dispatch_interrupt(cpu, target_for(col, true, false));
}

uint32_t call_run_call_frame(CpuState *cpu, Col col, CellOut *out) {
  push_return16(cpu, kLanding);  // the JSR site pushed its return address
  uint16_t s0 = cpu->S;
  out->expect_s = col == kColCap || col == kColRet ? (uint16_t)(s0 + 2) : 0;
  return interp_tier_run_call_frame(cpu, target_for(col, false, false), kSite, 2, nullptr);
}

uint32_t call_run_call(CpuState *cpu, Col col, CellOut *out) {
  push_return16(cpu, kLanding);
  uint16_t s0 = cpu->S;
  out->expect_s = col == kColCap || col == kColRet ? (uint16_t)(s0 + 2) : 0;
  return interp_tier_run_call(cpu, target_for(col, false, false), kSite);
}

// Jumps judged against the jumping routine's entry: it was entered by JSR.
template <int kind>
uint32_t call_jump(CpuState *cpu, Col col, CellOut *out) {
  push_return16(cpu, kLanding);
  uint16_t entry_s = cpu->S;
  out->expect_s = col == kColCap || col == kColRet ? (uint16_t)(entry_s + 2) : 0;
  out->abandon = col == kColCap;
  bool prestep = kind <= 1;
  uint32_t t = target_for(col, false, prestep);
  switch (kind) {
    case 0: return interp_tier_dispatch_tail(cpu, t, kSite, entry_s, 2);
    case 1: return interp_tier_dispatch_tail_ex(cpu, t, kSite, entry_s, 2, 0);
    case 2: return interp_tier_dispatch_balanced(cpu, t, kSite, entry_s, 2, 0);
    default: return interp_tier_dispatch_balanced(cpu, t, t & 0xFFFF, entry_s, 2, 1);
  }
}

uint32_t call_popped_return(CpuState *cpu, Col col, CellOut *out) {
  push_return16(cpu, kLanding);
  uint16_t s = cpu->S;
  uint16_t restore = (uint16_t)(s + 0x10);
  out->expect_s = col == kColCap ? restore : col == kColRet ? (uint16_t)(s + 2) : 0;
  return interp_tier_dispatch_popped_return(cpu, target_for(col, false, false), kSite, restore);
}

uint32_t call_rewritten_return(CpuState *cpu, Col col, CellOut *out) {
  push_return16(cpu, kLanding);
  uint16_t s0 = cpu->S;
  out->expect_s = col == kColCap ? s0 : col == kColRet ? (uint16_t)(s0 + 2) : 0;
  return interp_tier_dispatch_rewritten_return(cpu, target_for(col, false, true), kSite);
}

uint32_t call_bank_miss(CpuState *cpu, Col col, CellOut *out) {
  push_return16(cpu, kLanding);
  uint16_t exit_s = cpu->S;
  out->expect_s = col == kColCap || col == kColRet ? (uint16_t)(exit_s + 2) : 0;
  out->abandon = col == kColCap;
  return interp_tier_dispatch_bank_miss(cpu, target_for(col, false, false), exit_s, 2);
}

// The cell being run by the harness routines below.
CallFn s_call;
Col s_col;
CellOut s_out;
uint32_t s_result;

// Harness (not a guest translation) reached through a resume task's stop
// list: native code at bridge depth 1 with no bounce active.
uint32_t harness_plain(CpuState *cpu) {
  s_result = s_call(cpu, s_col, &s_out);
  return 0;
}

// Harness reached by a bounce of a run until quiescent: the deadline is
// passed from here on, so native code under a nested bounce yields.
uint32_t harness_under_bounce(CpuState *cpu) {
  interp_bridge_set_master_deadline(cpu->master_clock);
  s_result = s_call(cpu, s_col, &s_out);
  interp_bridge_set_master_deadline(0);
  return s_result;
}

constexpr uint32_t kPlainHarness = 0x00A800;
constexpr uint32_t kBounceHarness = 0x00A900;

}  // namespace

class TierTest : public BridgeTest {
 protected:
  void place_targets() {
    place_bytes(kCapTarget, {0x80, 0xFE});
    place_bytes(kRetTarget, {0x60});
    place_bytes(kSkipTarget, {0x20, 0x00, 0x99, 0x60});
    place_bytes(kUnwindTarget, {0x20, 0x00, 0x9A, 0x60});
    place_bytes(kRtiTarget, {0x40});
    place_bytes(kSkipRtiTarget, {0x20, 0x00, 0x99, 0x40});
    place_bytes(kUnwindRtiTarget, {0x20, 0x00, 0x9A, 0x40});
    place_bytes(kSpinTarget, {0x80, 0xFE});
    Asm816 host(0x008000);
    host.op16(0x20, (uint16_t)kBounceHarness).label("spin").bra("spin");
    place(host);
  }
  void boot_tier() {
    place_targets();
    boot({row_m1x0(0x009900, fn_00_9900_M1X0), row_m1x0(0x009A00, fn_00_9A00_M1X0),
          row_m1x0(kPlainHarness, harness_plain), row_m1x0(kBounceHarness, harness_under_bounce)});
  }
};

struct TierCase {
  const char *name;
  CallFn call;
  uint32_t expect[3];        // results for step cap, return past exit S, skip 5
  bool unwind_runs_interp;   // false: under a bounce it yields without a run
};

TEST_F(TierTest, EveryEntryPointMapsEveryRunResult) {
  const TierCase cases[] = {
      {"interp_tier_dispatch", call_dispatch, {0, 0, 3}, true},
      {"interp_tier_dispatch_interrupt", call_interrupt, {0, 0, 3}, true},
      {"interp_tier_run_call_frame", call_run_call_frame, {0, 0, 3}, true},
      {"interp_tier_run_call", call_run_call, {0, 0, 3}, true},
      {"interp_tier_dispatch_tail", call_jump<0>, {0, 0, 3}, false},
      {"interp_tier_dispatch_tail_ex", call_jump<1>, {0, 0, 3}, false},
      {"interp_tier_dispatch_balanced", call_jump<2>, {0, 0, 3}, true},
      {"interp_tier_dispatch_balanced, direct", call_jump<3>, {0, 0, 3}, true},
      {"interp_tier_dispatch_popped_return", call_popped_return, {0, 0, 3}, true},
      // Even a return that balances is judged by the post-return skip (>= 1).
      {"interp_tier_dispatch_rewritten_return", call_rewritten_return, {0, 1, 3}, false},
      {"interp_tier_dispatch_bank_miss", call_bank_miss, {0, 0, 3}, true},
  };
  const char *col_names[4] = {"run result 0 (step cap)", "run result 1", "run result 5",
                              "yield-unwind active"};
  for (const TierCase &c : cases) {
    for (int col = kColCap; col <= kColUnwind; col++) {
      SCOPED_TRACE(std::string(c.name) + " / " + col_names[col]);
      boot_tier();
      s_call = c.call;
      s_col = (Col)col;
      s_out = {};
      s_result = 0xDEADBEEF;
      int hits = interp_tier_hit_count();
      uint64_t abandons = unresolved_abandons().total;
      StderrCapture cap;
      if (col != kColUnwind) {
        const uint32_t stop = kPlainHarness;
        EXPECT_EQ(interp_bridge_resume_task(&g_cpu, kPlainHarness, g_cpu.S, &stop, 1), 1u);
        EXPECT_EQ(s_result, c.expect[col]);
        EXPECT_EQ(interp_tier_hit_count() - hits, 1);
        if (s_out.expect_s) {
          EXPECT_EQ(g_cpu.S, s_out.expect_s);
        }
        EXPECT_EQ(unresolved_abandons().total - abandons, s_out.abandon ? 1u : 0u);
      } else {
        EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x008000), 1u);
        EXPECT_EQ(s_result, RECOMP_YIELD_UNWIND);
        EXPECT_EQ(interp_tier_hit_count() - hits, c.unwind_runs_interp ? 1 : 0);
        EXPECT_EQ(interp_bridge_lle_unwind_active(), 0) << "the owning run consumed it";
        EXPECT_EQ(ram(kMarkA), 0) << "the native body past the deadline never ran";
      }
      cap.take();
      EXPECT_EQ(interp_bridge_depth(), 0);
      EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
      TearDown();
      SetUp();
    }
  }
}

TEST_F(TierTest, CallWhoseTargetPullsAnExtraByteReturnsThePostReturnSkip) {
  place_bytes(0x00A200, {0x68, 0x60});  // PLA / RTS
  place_bytes(0x00A210, {0x60});        // RTS
  boot_tier();
  struct Case {
    uint32_t target;
    uint32_t expect;
    int s_moved;
  };
  const Case cases[] = {{0x00A210, 0, 2}, {0x00A200, 1, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.target);
    g_cpu.S = kStackTop;
    g_ram[g_cpu.S--] = 0x77;  // a byte above the return address
    push_return16(&g_cpu, kLanding);  // pushed by the JSR site
    uint16_t s0 = g_cpu.S;
    uint32_t out2 = 0;
    EXPECT_EQ(interp_tier_run_call_frame(&g_cpu, c.target, kSite, 2, &out2), c.expect);
    EXPECT_EQ(g_cpu.S, (uint16_t)(s0 + c.s_moved));
    if (c.expect == 0) {
      EXPECT_EQ(out2, (uint32_t)kLanding);
    }
  }
}

TEST_F(TierTest, DispatchIgnoresWhereTheInterpretedCodeLeftS) {
  place_bytes(0x00A200, {0x68, 0x68, 0x68, 0x60});  // PLA x3 / RTS
  boot_tier();
  push_return16(&g_cpu, kLanding);
  g_ram[g_cpu.S--] = 1;
  g_ram[g_cpu.S--] = 2;
  g_ram[g_cpu.S--] = 3;
  uint16_t s = g_cpu.S;
  EXPECT_EQ(interp_tier_dispatch(&g_cpu, 0x00A200), 0u);
  EXPECT_EQ(g_cpu.S, (uint16_t)(s + 5));
}

TEST_F(TierTest, InterruptContextTurnsATailJumpIntoAnInterruptDispatch) {
  boot_tier();
  g_cpu.S = kStackTop;
  g_ram[g_cpu.S--] = 0x00;
  g_ram[g_cpu.S--] = (uint8_t)(kLanding >> 8);
  g_ram[g_cpu.S--] = (uint8_t)kLanding;
  g_ram[g_cpu.S--] = 0x24;
  uint16_t s = g_cpu.S;
  cpu_interrupt_context_enter();
  uint64_t abandons = unresolved_abandons().total;
  // As a tail jump the RTI would not end the run; as an interrupt run it does.
  EXPECT_EQ(interp_tier_dispatch_tail(&g_cpu, kRtiTarget, kSite, s, 0), 0u);
  EXPECT_EQ(cpu_interrupt_context_leave(), 0u);
  EXPECT_EQ(g_cpu.S, (uint16_t)(s + 4));
  EXPECT_EQ(unresolved_abandons().total, abandons);
}

// The per-routine write log brackets the interpreted tail jump into the
// routine the title names (or the switch names), and no other. The log's
// switches are read once per process, so each case runs in a child.
TEST_F(TierTest, WriteLogBracketsOnlyTheNamedInterpretedTarget) {
  constexpr uint32_t kTarget = 0x00A300;  // LDA #$5A / STA $0100 / RTS
  struct Case {
    const char *name;
    uint32_t title_target;  // 0: the title names none
    const char *env_target;
    bool expect_scope;
  };
  const Case cases[] = {
      {"named by the title", kTarget, nullptr, true},
      {"the title names another routine", 0x00A310, nullptr, false},
      {"nothing named", 0, nullptr, false},
      {"named by the switch", 0, "A300", true},
      {"the switch replaces the title's", kTarget, "A310", false},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "tier_wlog_" + std::to_string(n++) + ".txt";
    remove(path.c_str());
    EXPECT_EXIT(
        {
          setenv("TARVEX_WLOG", path.c_str(), 1);
          if (c.env_target) setenv("TARVEX_WLOG_INTERP_TARGET", c.env_target, 1);
          env_switches_reset();  // earlier tests in this process read them unset
          interp_tier_set_wlog_target(c.title_target ? c.title_target : kNoWlogTarget);
          place_bytes(kTarget, {0xA9, 0x5A, 0x8D, 0x00, 0x01, 0x60});
          boot_tier();
          // Earlier tests in this process read the log's switches unset and
          // may have used up its scopes: read them afresh.
          wlog_switches_reload();
          wlog_scope_available();  // reads them, as the first routine entry does
          push_return16(&g_cpu, kLanding);
          uint16_t entry_s = g_cpu.S;
          interp_tier_dispatch_tail(&g_cpu, kTarget, kSite, entry_s, 2);
          exit(ram(kMarkA) == 0x5A ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    const std::string log = read_text_file(path);
    const bool scoped = log.find("# CALL 0 interp:scoped_target") != std::string::npos;
    EXPECT_EQ(scoped, c.expect_scope) << log;
    remove(path.c_str());
  }
}

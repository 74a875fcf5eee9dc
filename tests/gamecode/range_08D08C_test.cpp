// The generated routines of bank 08 at $D08C-$D4AF on the reconstructed
// image: the string requests $D08C and $D090 with their string writers
// $D48B and $D4AF, the bare return $D093, the upload $D0E9 of the map at
// $7E:6000 and the parameter clear $D481, run natively with D = $0600 and
// DB = $08 as the request server runs them.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bank08_util.h"
#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "snes/bus_globals.h"
#include "snes/video/ppu.h"

// Entry, prefix, variant, slot index of the variant.
#define KVL_RANGE_ROWS(X)                                                                   \
  X(D08C, bank, M1X0, 2) X(D090, bank, M1X0, 2) X(D093, fn, M1X0, 2) X(D0E9, fn, M0X0, 0) \
  X(D481, fn, M0X0, 0) X(D48B, bank, M1X0, 2) X(D4AF, fn, M1X0, 2)

#define KVL_DECLARE(a, p, v, s) KVL_DECLARE_ENTRY(p, 08, a, v)
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE

namespace gamecode::range_08D08C {
namespace {

using namespace bank08;

constexpr uint16_t kDp = 0x0600;

class Range08D08C : public ShutdownAfterEach {};

TEST_F(Range08D08C, RowsAndAliases) {
  ExpectRowsAndAliases({
#define KVL_ROW(a, p, v, s) {0x08##a, s, p##_08_##a##_##v, p##_08_##a},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  });
}

// Held by a nonzero $0046: no register written, the return through $D093
// with 8-bit A holding the byte.
TEST_F(Range08D08C, UploadHeldWritesNoRegister) {
  for (uint8_t hold : {0x01, 0x80}) {
    GuestState st = Sub(kDp);
    st.m = 0;
    st.ram[0x0046] = hold;
    RunResult r = RunNative(0x08D0E9, fn_08_D0E9_M0X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_TRUE(r.writes.empty()) << +hold;
    EXPECT_EQ(r.a & 0xFF, hold);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.xf, 0);
  }
}

// The upload: VMAIN, DMAP0/BBAD0, A1B0, VMADD, A1T0, DAS0, MDMAEN in that
// order, $1000 bytes of $7E:6000 into VRAM at $5000.
TEST_F(Range08D08C, UploadMovesTheMapToVram) {
  GuestState st = Sub(kDp);
  st.m = 0;
  PutWord(st.ram, 0x6000, 0x1234);
  PutWord(st.ram, 0x6FFE, 0xBEEF);
  RunResult r = RunNative(0x08D0E9, fn_08_D0E9_M0X0, st);
  EXPECT_EQ(r.result, 0u);
  StoreList want = {{0x2115, 0x80}, {0x4300, 0x01}, {0x4301, 0x18}, {0x4304, 0x7E}};
  AddWord(want, 0x2116, 0x5000);
  AddWord(want, 0x4302, 0x6000);
  AddWord(want, 0x4305, 0x1000);
  want.push_back({0x420B, 0x01});
  EXPECT_EQ(Stores(r), want);
  const uint16_t *vram = g_snes->ppu->vram;
  EXPECT_EQ(vram[0x5000], 0x1234);
  EXPECT_EQ(vram[0x57FF], 0xBEEF);
  EXPECT_EQ(r.a & 0xFF, 0x01);
  EXPECT_EQ(r.x, 0x6000);
  EXPECT_EQ(r.y, 0x1000);
  EXPECT_EQ(r.m, 1);
}

// $D481 clears D+$72-D+$7F with seven word stores and leaves D+$71, D+$80.
TEST_F(Range08D08C, ParameterClear) {
  GuestState st = Sub(kDp);
  st.m = 0;
  for (uint32_t i = 0x70; i <= 0x81; ++i) st.ram[kDp + i] = 0xAA;
  RunResult r = RunNative(0x08D481, fn_08_D481_M0X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[kDp + 0x71], 0xAA);
  EXPECT_EQ(r.ram[kDp + 0x80], 0xAA);
  for (uint32_t i = 0x72; i <= 0x7F; ++i) EXPECT_EQ(r.ram[kDp + i], 0x00) << std::hex << i;
  EXPECT_EQ(r.x, 0xFFFF);
  EXPECT_EQ(r.m, 0);
  EXPECT_EQ(r.n, 1);
}

// $D48B: the word at $A8F4 + 2 * (D+$01 with bit 7 dropped) + 256 * D+$75
// is the string for $D840 at $7E:609C, both attributes $18. The image's
// table gives $AB60 ($20 $21) to even entries and $AB68 ($22) to odd ones;
// 256 bytes on, the word read there is $80AB, an empty string in the image.
TEST_F(Range08D08C, StringOfTheFirstTable) {
  struct Case {
    uint8_t sel, dp75;
    uint16_t y_after;
    std::vector<uint8_t> text;
  } cases[] = {{0x03, 0x00, 0xAB69, {0x22}}, {0x83, 0x00, 0xAB69, {0x22}},
               {0x02, 0x00, 0xAB62, {0x20, 0x21}}, {0x03, 0x01, 0x80AB, {}}};
  for (const Case &c : cases) {
    for (bool request : {false, true}) {
      GuestState st = Sub(kDp);
      st.ram[kDp + 0x01] = c.sel;
      st.ram[kDp + 0x75] = c.dp75;
      RunResult r = request ? RunNative(0x08D08C, bank_08_D08C_M1X0, st)
                            : RunNative(0x08D48B, bank_08_D48B_M1X0, st);
      EXPECT_EQ(r.result, 0u);
      EXPECT_EQ(r.s, kStackTop);
      EXPECT_EQ(r.y, c.y_after) << +c.sel << " " << +c.dp75;
      EXPECT_EQ(r.ram[kDp + 0x74], (uint8_t)(c.sel << 1));
      EXPECT_EQ(r.ram[kDp + 0x77], 0x18);
      EXPECT_EQ(r.ram[kDp + 0x79], 0x18);
      for (size_t i = 0; i < c.text.size(); ++i) {
        EXPECT_EQ(Word(r.ram, 0x609C + 2 * i), 0x1800 | c.text[i]) << +c.sel << " " << i;
        EXPECT_EQ(Word(r.ram, 0x60DC + 2 * i), 0x1810 + c.text[i]) << +c.sel << " " << i;
      }
      EXPECT_EQ(Word(r.ram, 0x609C + 2 * c.text.size()), 0x0000);
      EXPECT_EQ(r.x, 0x609C + 2 * c.text.size());
      EXPECT_EQ(r.m, 1);
    }
  }
}

// $D4AF: the record P from the table at $BB3D (by D+$00, bit 7 dropped,
// high byte D+$75) places its string (from P + 3) at $7E:609A + 2 * its
// byte 0. The image's records $BA00 ($03, "$60 $61") and $BA10 ($85,
// "$62"); past the table the word read is 0, a record in work RAM.
TEST_F(Range08D08C, RecordStringOfTheSecondTable) {
  struct Case {
    uint8_t sel, dp75;
    uint16_t x_first;
    std::vector<uint8_t> text;
  } cases[] = {{0x00, 0x00, 0x60A0, {0x60, 0x61}}, {0x81, 0x00, 0x61A4, {0x62}},
               {0x01, 0x00, 0x61A4, {0x62}},       {0x00, 0x01, 0x619A, {0x31, 0x32}}};
  for (const Case &c : cases) {
    for (bool request : {false, true}) {
      GuestState st = Sub(kDp);
      st.ram[kDp + 0x00] = c.sel;
      st.ram[kDp + 0x75] = c.dp75;
      PutBytes(st.ram, 0x0000, {0x80, 0x77, 0x77, 0x31, 0x32, 0x00});  // a record with byte 0 $80
      RunResult r = request ? RunNative(0x08D090, bank_08_D090_M1X0, st)
                            : RunNative(0x08D4AF, fn_08_D4AF_M1X0, st);
      EXPECT_EQ(r.result, 0u);
      EXPECT_EQ(r.s, kStackTop);
      for (size_t i = 0; i < c.text.size(); ++i) {
        EXPECT_EQ(Word(r.ram, c.x_first + 2 * i), 0x1800 | c.text[i]) << +c.sel << " " << i;
        EXPECT_EQ(Word(r.ram, c.x_first + 0x40 + 2 * i), 0x1810 + c.text[i]) << +c.sel << " " << i;
      }
      EXPECT_EQ(r.x, c.x_first + 2 * c.text.size()) << +c.sel;
      EXPECT_EQ(r.ram[kDp + 0x77], 0x18);
      EXPECT_EQ(r.ram[kDp + 0x79], 0x18);
      EXPECT_EQ(r.m, 1);
    }
  }
}

// Interpreted code in bank 08 (work RAM at $08:1E00) calls $D08C, which
// runs $D48B and $D840 natively; a deadline met by the string's first store
// yields at $D840's loop head: the yield-unwind passes up through $D840,
// $D48B and $D08C, each popping its frame, and the interpreter finishes the
// string and the three returns with the same work RAM as the native run.
TEST_F(Range08D08C, DeadlineInTheStringWriterUnwindsThroughBothCallers) {
  GuestState st = Sub(kDp);
  st.ram[kDp + 0x01] = 0x02;  // "$20 $21"
  st.ram[kDp + 0x75] = 0x00;
  RunResult whole = RunNative(0x08D08C, bank_08_D08C_M1X0, st);
  Shutdown();
  const std::vector<uint8_t> caller = {0x20, 0x8C, 0xD0, 0xCB};  // JSR $D08C, WAI
  EXPECT_EQ(RunCallerWithDeadlineAtStore(st, 0x081E00, caller, 0x609C), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x08D840u);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  EXPECT_EQ(g_cpu.S, kStackTop - 7);  // the JSRs of $D08C and $D48B, the JSL of $D840
  EXPECT_EQ(g_ram[0x609E], 0x00);     // the second byte not drawn yet
  interp_bridge_run_until_quiescent(&g_cpu, 0x08D840);
  EXPECT_EQ(g_cpu.S, kStackTop);
  for (uint32_t at = 0x6090; at < 0x6100; ++at) EXPECT_EQ(g_ram[at], whole.ram[at]) << std::hex << at;
  EXPECT_EQ(g_ram[kDp + 0x77], 0x18);
}

// $D093 is a bare return: nothing changes.
TEST_F(Range08D08C, BareReturn) {
  GuestState st = Sub(kDp);
  st.a = 0x1234;
  st.x = 0x5678;
  RunResult r = RunNative(0x08D093, fn_08_D093_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(Changed(r, st), 0u);
  EXPECT_EQ(r.a, 0x1234);
  EXPECT_EQ(r.x, 0x5678);
  EXPECT_EQ(r.cycles, 6u);
}

}  // namespace
}  // namespace gamecode::range_08D08C

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own

// The generated states of bank 08 at $D312-$D3FD on the reconstructed image
// (four states of the dispatcher $D309: the text look-up $D312, the fixed
// string $D397, the blinking list entry $D3A9 and the wait $D3FD), run
// natively with D = $0600 and DB = $08 as the dispatcher runs them.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "bank08_util.h"
#include "harness.h"
#include "range_checks.h"

#define KVL_RANGE_ROWS(X) X(D312) X(D397) X(D3A9) X(D3FD)

#define KVL_DECLARE(a) KVL_DECLARE_ENTRY(fn, 08, a, M1X0)
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE

namespace gamecode::range_08D312 {
namespace {

using namespace bank08;

constexpr uint16_t kDp = 0x0600;

class Range08D312 : public ShutdownAfterEach {};

TEST_F(Range08D312, RowsAndAliases) {
  ExpectRowsAndAliases({
#define KVL_ROW(a) {0x08##a, 2, fn_08_##a##_M1X0, fn_08_##a},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  });
  EXPECT_EQ(DispatchRowsIn(0x08D312, 0x08D3FD), 5u);  // with $D355
}

// A countdown of 0 wraps to $FF: the state only counts, and runs on the
// 255th call after this one.
TEST_F(Range08D312, CountdownOfZeroWraps) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
  } cases[] = {{0x08D312, fn_08_D312_M1X0}, {0x08D397, fn_08_D397_M1X0}};
  for (const Case &c : cases) {
    GuestState st = Sub(kDp);
    st.ram[kDp + 0x71] = 0x00;
    RunResult r = RunNative(c.addr, c.fn, st);
    EXPECT_EQ(r.result, 0u) << std::hex << c.addr;
    EXPECT_EQ(r.ram[kDp + 0x74], 0xFF) << std::hex << c.addr;
    st.ram[kDp + 0x74] = 0xFF;
    EXPECT_EQ(Changed(r, st), 0u) << std::hex << c.addr;
    EXPECT_EQ(r.m, 1);
    for (int calls = 1; calls < 255; ++calls) {
      st.ram = r.ram;
      r = RunNative(c.addr, c.fn, st);
    }
    EXPECT_EQ(r.ram[kDp + 0x74], 0x01) << std::hex << c.addr;
    EXPECT_EQ(r.ram[kDp + 0x71], 0x00) << std::hex << c.addr;
    st.ram = r.ram;
    r = RunNative(c.addr, c.fn, st);
    EXPECT_EQ(r.ram[kDp + 0x71], 0x02) << std::hex << c.addr;  // the step ran
  }
}

// The step of $D312: the text word from the table at $AD91 (bit 7 of D+$00
// dropped; the entry's second word when the byte D+$03 is set), the word at
// $ABD1 ($6506) as write position and line start, countdown 1, attribute
// $2C. The image's table has even entries at $AD30/$AD40 and odd ones at
// $AD50/$AD30.
TEST_F(Range08D312, TextLookUp) {
  struct Case {
    uint8_t sel, dp03;
    uint16_t text;
  } cases[] = {{0x00, 0x00, 0xAD30}, {0x00, 0x01, 0xAD40}, {0x03, 0x00, 0xAD50},
               {0x83, 0x00, 0xAD50}, {0x83, 0x80, 0xAD30}, {0x80, 0xFF, 0xAD40}};
  for (const Case &c : cases) {
    GuestState st = Sub(kDp);
    st.ram[kDp + 0x00] = c.sel;
    st.ram[kDp + 0x03] = c.dp03;
    st.ram[kDp + 0x04] = 0xD5;  // only the low byte is tested
    st.ram[kDp + 0x74] = 0x01;
    st.ram[kDp + 0x71] = 0x00;
    RunResult r = RunNative(0x08D312, fn_08_D312_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(Word(r.ram, kDp + 0x7A), c.text) << +c.sel << " " << +c.dp03;
    EXPECT_EQ(Word(r.ram, kDp + 0x78), 0x6506);
    EXPECT_EQ(Word(r.ram, kDp + 0x72), 0x6506);
    EXPECT_EQ(r.ram[kDp + 0x74], 0x01);
    EXPECT_EQ(r.ram[kDp + 0x77], 0x2C);
    EXPECT_EQ(r.ram[kDp + 0x71], 0x02);
    EXPECT_EQ(r.x, 0xABCB);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.xf, 0);
  }
}

// $D397: counting down from 2 only counts; from 1 it writes the fixed
// string through $D70F ($3041-$3044 at $7E:5696 on, $22 at $7E:569F) and
// sets D+$74 and D+$72 to 1.
TEST_F(Range08D312, FixedStringStep) {
  GuestState st = Sub(kDp);
  st.ram[kDp + 0x74] = 0x02;
  RunResult r = RunNative(0x08D397, fn_08_D397_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[kDp + 0x74], 0x01);
  EXPECT_EQ(Word(r.ram, 0x5696), 0x0000);
  st.ram = r.ram;
  r = RunNative(0x08D397, fn_08_D397_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.s, kStackTop);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Word(r.ram, 0x5696 + 2 * i), 0x3041 + i) << i;
  EXPECT_EQ(r.ram[0x569F], 0x22);
  EXPECT_EQ(r.ram[kDp + 0x74], 0x01);
  EXPECT_EQ(r.ram[kDp + 0x72], 0x01);
  EXPECT_EQ(r.ram[kDp + 0x71], 0x02);
  EXPECT_EQ(r.ram[kDp + 0x77], 0x30);  // $D70F's high byte
  EXPECT_EQ(r.m, 1);
}

// The list entry of $D3A9: VMAIN $80, VRAM $5B40, the source in $7E, $0040
// bytes, the end byte, the request byte set.
void ExpectBlinkEntry(const RunResult &r, uint16_t source) {
  EXPECT_EQ(r.ram[0x037F], 0x80);
  EXPECT_EQ(Word(r.ram, 0x0380), 0x5B40);
  EXPECT_EQ(Word(r.ram, 0x0382), source);
  EXPECT_EQ(r.ram[0x0384], 0x7E);
  EXPECT_EQ(Word(r.ram, 0x0385), 0x0040);
  EXPECT_EQ(r.ram[0x0387], 0x7F);
  EXPECT_EQ(r.ram[0x037D], 0x80);
}

// With the test $C285 answering nonzero (no pending flag) and D+$74 = 1,
// D+$72 = 0: the entry from $7E:5000 goes out, D+$72 = 1, D+$74 = $20 and
// the state stays; 32 calls later the entry from $7E:5680, D+$72 = 0.
TEST_F(Range08D312, BlinkPostsAnEntryEveryThirtyTwoCalls) {
  GuestState st = Sub(kDp);
  st.ram[kDp + 0x74] = 0x01;
  st.ram[kDp + 0x72] = 0x00;
  st.ram[kDp + 0x71] = 0x06;
  RunResult r = RunNative(0x08D3A9, fn_08_D3A9_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  ExpectBlinkEntry(r, 0x5000);
  EXPECT_EQ(r.ram[kDp + 0x72], 0x01);
  EXPECT_EQ(r.ram[kDp + 0x74], 0x20);
  EXPECT_EQ(r.ram[kDp + 0x71], 0x06);
  EXPECT_EQ(r.m, 1);
  for (int call = 1; call < 32; ++call) {
    st.ram = r.ram;
    st.ram[0x037D] = 0x00;  // the V-blank commit took the list
    r = RunNative(0x08D3A9, fn_08_D3A9_M1X0, st);
    EXPECT_EQ(r.ram[0x037D], 0x00) << call;
    EXPECT_EQ(Word(r.ram, 0x0382), 0x5000) << call;
  }
  st.ram = r.ram;
  r = RunNative(0x08D3A9, fn_08_D3A9_M1X0, st);
  ExpectBlinkEntry(r, 0x5680);
  EXPECT_EQ(r.ram[kDp + 0x72], 0x00);
  EXPECT_EQ(r.ram[kDp + 0x74], 0x20);
  // Any nonzero D+$72 counts as set.
  st.ram = r.ram;
  st.ram[kDp + 0x74] = 0x01;
  st.ram[kDp + 0x72] = 0x7F;
  r = RunNative(0x08D3A9, fn_08_D3A9_M1X0, st);
  ExpectBlinkEntry(r, 0x5680);
  EXPECT_EQ(r.ram[kDp + 0x72], 0x00);
}

// The test answering zero (a pending flag taken from $0095 or $00A1): $0049
// = $82, $0322 = $80, bit 7 of $0326 set, the state moves on; D+$74 and the
// list stay.
TEST_F(Range08D312, BlinkEndsWhenTheTestAnswersZero) {
  struct Case {
    uint16_t flag_at;
  } cases[] = {{0x0095}, {0x00A1}};
  for (const Case &c : cases) {
    GuestState st = Sub(kDp);
    st.ram[c.flag_at] = 0x81;
    st.ram[0x0326] = 0x05;
    st.ram[kDp + 0x74] = 0x01;
    st.ram[kDp + 0x71] = 0x06;
    RunResult r = RunNative(0x08D3A9, fn_08_D3A9_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[c.flag_at], 0x01) << std::hex << c.flag_at;
    // $0049 = $82 is a frame wait, which the harness's responder answers by
    // clearing it.
    ASSERT_EQ(ResponderLog().size(), 1u);
    EXPECT_EQ(ResponderLog()[0], (std::pair<uint32_t, uint8_t>{0x49, 0x82}));
    EXPECT_EQ(r.ram[0x0322], 0x80);
    EXPECT_EQ(r.ram[0x0326], 0x85);
    EXPECT_EQ(r.ram[kDp + 0x71], 0x08);
    EXPECT_EQ(r.ram[kDp + 0x74], 0x01);
    EXPECT_EQ(r.ram[0x037D], 0x00);
    EXPECT_EQ(r.ram[0x037F], 0x00);
    st.ram[c.flag_at] = 0x01;
    st.ram[0x0322] = 0x80;
    st.ram[0x0326] = 0x85;
    st.ram[kDp + 0x71] = 0x08;
    EXPECT_EQ(Changed(r, st), 0u);
  }
}

// $D3FD writes nothing while $0049 is set; once it reads 0 it clears D+$70
// on every call.
TEST_F(Range08D312, WaitEndsTheRequestOnceTheByteIsClear) {
  GuestState st = Sub(kDp);
  st.ram[0x0049] = 0x82;
  st.ram[kDp + 0x70] = 0x8E;
  st.ram[kDp + 0x71] = 0x08;
  RunResult r = RunNative(0x08D3FD, fn_08_D3FD_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(Changed(r, st), 0u);
  for (uint8_t before : {0x8E, 0x00, 0x01}) {
    st.ram[0x0049] = 0x00;
    st.ram[kDp + 0x70] = before;
    r = RunNative(0x08D3FD, fn_08_D3FD_M1X0, st);
    EXPECT_EQ(r.ram[kDp + 0x70], 0x00) << +before;
    EXPECT_EQ(r.ram[kDp + 0x71], 0x08) << +before;
    EXPECT_EQ(r.m, 1);
  }
}

}  // namespace
}  // namespace gamecode::range_08D312

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own

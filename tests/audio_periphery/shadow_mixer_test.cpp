// The verified shadow mixer: its switch, the verifier's verdicts on fed
// windows (pass, calibration, degrade, doubling of the passes required) and
// the output switch-over inside the mixer.
#include "snes/dsp_shadow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/env_switches.h"
#include "snes/dsp.h"

namespace {

constexpr uint32_t kWindowFrames = kShadowWindowPoints * kShadowDecimation;

// A slowly swinging level, as sound with phrases has.
float swing(uint32_t t) { return 0.2f + 0.1f * std::sin(6.2831853f * (float)t / 8192.0f); }

enum Shape { kSame, kConstant, kSilent };

// Feeds one window: canonical = swing, shadow = ratio x (swing, or a
// constant level); returns the window's verdict.
int feed_window(ShadowVerifier *v, float ratio, Shape shape = kSame) {
  int result = 0;
  static uint32_t t = 0;
  for (uint32_t i = 0; i < kWindowFrames; i++, t++) {
    const float c = shape == kSilent ? 0.0005f : swing(t);
    const float s = ratio * (shape == kConstant ? 0.2f : c);
    const int r = shadow_verifier_judge(v, c, -c, s, -s);
    if (i + 1 < kWindowFrames) {
      EXPECT_EQ(r, 0) << "verdict before the window is full";
    }
    else result = r;
  }
  return result;
}

struct Verifier : testing::Test {
  ShadowVerifier v;
  void SetUp() override { shadow_verifier_init(&v); }
};

TEST(ShadowSwitch, ZeroIsOffAnythingElseArms) {
  struct Case {
    const char *value;
    bool armed;
  } cases[] = {{nullptr, false}, {"0", false}, {"", true}, {"00", true}, {"1", true}, {"off", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    env_switch_set(kEnvAudioShadow, c.value);
    testing::internal::CaptureStderr();
    DspShadow *s = dsp_shadow_create();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s != nullptr, c.armed);
    EXPECT_EQ(err, c.armed ? "[audio] SNES S-DSP shadow mixer ARMED (verified-enhancement; reverts to hardware "
                             "mix on divergence)\n"
                           : "");
    if (s) {
      EXPECT_EQ(s->armed, 1u);
      EXPECT_FLOAT_EQ(s->verifier.gain, 1.0f);
      EXPECT_EQ(s->verifier.requiredPasses, 1u);
      EXPECT_FALSE(s->verifier.active);
    }
    dsp_shadow_free(s);
  }
  // The S-DSP owns one when armed.
  env_switch_set(kEnvAudioShadow, "");
  testing::internal::CaptureStderr();
  uint8_t ram[0x10000] = {};
  Dsp *dsp = dsp_init(ram);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(dsp, nullptr);
  EXPECT_NE(dsp->shadow, nullptr);
  dsp_free(dsp);
  env_switch_forget(kEnvAudioShadow);
  dsp = dsp_init(ram);
  EXPECT_EQ(dsp->shadow, nullptr);
  dsp_free(dsp);
  dsp_shadow_free(nullptr);
}

TEST_F(Verifier, SilenceNeverGivesAVerdict) {
  EXPECT_EQ(feed_window(&v, 1.0f, kSilent), 0);
  EXPECT_EQ(feed_window(&v, 3.0f, kSilent), 0);
  EXPECT_FALSE(v.active);
  EXPECT_EQ(v.passCount, 0u);
  EXPECT_EQ(v.ratioCount, 0u);
}

TEST_F(Verifier, OnePassingWindowActivates) {
  EXPECT_EQ(feed_window(&v, 1.05f), 1);
  EXPECT_TRUE(v.active);
  EXPECT_EQ(v.windowFill, 0u);
}

TEST_F(Verifier, RatioBandsBeforeCalibration) {
  struct Case {
    float ratio;
    int verdict;
    bool recorded;
  } cases[] = {
      {1.0f, 1, false}, {0.86f, 1, false}, {1.14f, 1, false}, {0.5f, 0, true},  {1.3f, 0, true},
      {4.9f, 0, true},  {0.15f, 2, false}, {5.5f, 2, false},
  };
  for (const Case &c : cases) {
    ShadowVerifier w;
    shadow_verifier_init(&w);
    EXPECT_EQ(feed_window(&w, c.ratio), c.verdict) << c.ratio;
    EXPECT_EQ(w.ratioCount, c.recorded ? 1u : 0u) << c.ratio;
  }
}

TEST_F(Verifier, ThreeAgreeingRatiosSettleTheGain) {
  for (int i = 0; i < 3; i++) EXPECT_EQ(feed_window(&v, 1.3f), 0);
  EXPECT_TRUE(v.calibrated);
  EXPECT_NEAR(v.gain, 1 / 1.3f, 0.01f);
  // The verifier only sees what it is fed: with the gain applied, the ratio
  // is near 1 and the window passes.
  EXPECT_EQ(feed_window(&v, 1.3f * v.gain), 1);
  EXPECT_TRUE(v.active);
}

TEST_F(Verifier, SixDisagreeingRatiosThenTheWideBand) {
  const float ratios[] = {1.3f, 2.0f, 3.0f, 1.3f, 2.0f, 3.0f};
  for (float r : ratios) EXPECT_EQ(feed_window(&v, r), 0) << r;
  EXPECT_FALSE(v.calibrated);
  EXPECT_EQ(v.ratioCount, 6u);
  EXPECT_FLOAT_EQ(v.gain, 1.0f);
  EXPECT_EQ(feed_window(&v, 2.0f), 2);
  EXPECT_EQ(feed_window(&v, 1.5f), 1);
}

TEST_F(Verifier, NoCorrelationFailsAndAFailureWhileInactiveResetsThePasses) {
  v.requiredPasses = 2;
  EXPECT_EQ(feed_window(&v, 1.0f), 1);
  EXPECT_EQ(v.passCount, 1u);
  EXPECT_EQ(feed_window(&v, 1.0f, kConstant), 2);
  EXPECT_EQ(v.passCount, 0u);
  EXPECT_FALSE(v.active);
}

TEST_F(Verifier, ThreeNetFailuresDegradeAndDoubleTheRequiredPasses) {
  ASSERT_EQ(feed_window(&v, 1.0f), 1);
  ASSERT_TRUE(v.active);
  EXPECT_EQ(feed_window(&v, 1.0f, kConstant), 2);
  EXPECT_EQ(feed_window(&v, 1.0f), 1);  // a pass takes one failure off
  EXPECT_EQ(v.failStreak, 0u);
  EXPECT_EQ(feed_window(&v, 1.0f, kConstant), 2);
  EXPECT_EQ(feed_window(&v, 1.0f, kConstant), 2);
  EXPECT_TRUE(v.active);
  EXPECT_EQ(feed_window(&v, 1.0f, kConstant), 2);
  EXPECT_FALSE(v.active);
  EXPECT_EQ(v.requiredPasses, 2u);
  EXPECT_STREQ(v.message,
               "shadow/canon correlation 0.00, level ratio 1.00 (driver variant or unsupported feature)");
  v.message[0] = 0;

  const uint32_t expected[] = {2, 4, 8, 16, 16};
  for (uint32_t req : expected) {
    ASSERT_EQ(v.requiredPasses, req);
    for (uint32_t k = 0; k < req; k++) {
      EXPECT_FALSE(v.active) << req;
      EXPECT_EQ(feed_window(&v, 1.0f), 1);
    }
    EXPECT_TRUE(v.active) << req;
    for (int k = 0; k < 3; k++) feed_window(&v, 1.0f, kConstant);
    EXPECT_FALSE(v.active);
  }
}

// The mixer itself over one voice whose buffered samples follow the level.
struct Mixer : testing::Test {
  std::unique_ptr<Dsp> dsp{new Dsp{}};
  DspShadow shadow{};
  uint32_t t = 0;

  void SetUp() override {
    shadow_verifier_init(&shadow.verifier);
    shadow.armed = 1;
    DspVoice &v = dsp->voices[0];
    v.envelope = 2048;
    v.volL = 64;
    v.volR = 64;
    dsp->mainVolL = 127;
    dsp->mainVolR = 127;
  }

  // One frame: the voice's samples make a shadow of about swing x 32768 x
  // 127/128 (varying, or held still); the canonical pair is the swing plus
  // one so the two outputs tell apart.
  void frame(bool shadow_follows, int *l, int *r) {
    const float level = swing(t++) * 32768.0f;
    const int16_t b = (int16_t)(shadow_follows ? level * 2 : 0.2f * 32768.0f * 2);
    for (int16_t &x : dsp->voices[0].decodeBuf) x = b;
    const int canon = (int)level + 1;
    dsp_shadow_process(&shadow, dsp.get(), canon, canon, l, r);
    EXPECT_EQ(*l, *r);
    last_canon = canon;
  }
  int last_canon = 0;
};

TEST_F(Mixer, CanonicalUntilAPassThenShadowUntilTheThirdFailure) {
  int l, r;
  for (uint32_t i = 0; i < kWindowFrames - 1; i++) {
    frame(true, &l, &r);
    ASSERT_EQ(l, last_canon) << "the first window plays the canonical mix";
  }
  frame(true, &l, &r);  // the window is judged on this frame
  EXPECT_TRUE(shadow.verifier.active);
  EXPECT_NE(l, last_canon);
  frame(true, &l, &r);
  EXPECT_NEAR(l, last_canon, last_canon * 0.02);
  EXPECT_NE(l, last_canon);

  testing::internal::CaptureStderr();
  // Window 2 has had two frames; this is its third.
  frame(false, &l, &r);
  const int held = l;  // the still shadow: 0.2 x 32768 x 127/128, truncated
  EXPECT_EQ(held, 6502);
  for (int w = 0; w < 3; w++) {
    for (uint32_t i = 0; i < kWindowFrames - 1 - (w == 0 ? 2 : 0); i++) {
      frame(false, &l, &r);
      ASSERT_EQ(l, held) << "still the shadow while active";
    }
    frame(false, &l, &r);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(l, last_canon) << "the third failure switches back on its own frame";
  EXPECT_FALSE(shadow.verifier.active);
  EXPECT_EQ(err.rfind("[audio] SNES S-DSP shadow DEGRADED: shadow/canon correlation ", 0), 0u) << err;
  EXPECT_EQ(shadow.verifier.message[0], 0);
}

// Inside the S-DSP: the dry mix the ring receives is the shadow's only while
// it is active, and the voice mute mask reaches the canonical mix alone.
TEST(ShadowInDsp, ActiveShadowIsTheDryMix) {
  env_switch_set(kEnvAudioShadow, "1");
  testing::internal::CaptureStderr();
  static uint8_t ram[0x10000];
  Dsp *dsp = dsp_init(ram);
  testing::internal::GetCapturedStderr();
  env_switch_forget(kEnvAudioShadow);
  ASSERT_NE(dsp, nullptr);
  ASSERT_NE(dsp->shadow, nullptr);
  DspVoice &v = dsp->voices[0];
  for (int16_t &x : v.decodeBuf) x = 1000;
  v.envelope = 2048;
  v.volL = v.volR = 64;
  dsp->mainVolL = dsp->mainVolR = 127;
  auto left_out = [&] {
    dsp_cycle(dsp);
    int16_t l, r;
    dsp_peek(dsp, dsp_available(dsp) - 1, &l, &r);
    return (int)l;
  };
  const int canonical = left_out();
  EXPECT_GT(canonical, 900);
  dsp->shadow->verifier.active = true;
  const int shadow = left_out();
  EXPECT_EQ(shadow, (int)(500.0f * 127 / 128));  // cubic over flat 1000s x 0.25 x 2
  g_dsp_voice_mute_mask = 1;
  EXPECT_EQ(left_out(), shadow);
  dsp->shadow->verifier.active = false;
  EXPECT_EQ(left_out(), 0);
  g_dsp_voice_mute_mask = 0;
  dsp_free(dsp);
}

TEST_F(Mixer, UnarmedOrNullPassesTheCanonicalPair) {
  int l = 0, r = 0;
  dsp_shadow_process(nullptr, dsp.get(), 5, -6, &l, &r);
  EXPECT_EQ(l, 5);
  EXPECT_EQ(r, -6);
  shadow.armed = 0;
  shadow.verifier.active = true;
  dsp_shadow_process(&shadow, dsp.get(), 7, 8, &l, &r);
  EXPECT_EQ(l, 7);
  EXPECT_EQ(r, 8);
  EXPECT_EQ(shadow.verifier.decimation, 0u);
}

}  // namespace

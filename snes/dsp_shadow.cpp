// The verified shadow mixer. See dsp_shadow.h.
#include "snes/dsp_shadow.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/env_switches.h"
#include "snes/dsp_record.h"

namespace {

constexpr float kLevelWeight = 0.0075f;
constexpr double kSilentLevel = 0.002;
constexpr int kMaxLag = 28;
constexpr uint32_t kFirstPoint = 56;
constexpr uint32_t kMaxRequiredPasses = 16;
constexpr uint32_t kDegradeStreak = 3;

struct Judgement {
  double ratio;
  double corr;
  bool flat;
  bool hasCorr;
};

// Pearson correlation of canonical points [kFirstPoint, 1024) of one side
// against shadow points shifted back by shift; false when either series is
// (nearly) constant.
bool pearson(const ShadowVerifier *v, int side, uint32_t shift, double *out) {
  const uint32_t n = kShadowWindowPoints - kFirstPoint;
  double mc = 0, ms = 0;
  for (uint32_t i = kFirstPoint; i < kShadowWindowPoints; i++) {
    mc += v->canonWindow[i][side];
    ms += v->shadowWindow[i - shift][side];
  }
  mc /= n;
  ms /= n;
  double sc = 0, ss = 0, sx = 0;
  for (uint32_t i = kFirstPoint; i < kShadowWindowPoints; i++) {
    const double c = v->canonWindow[i][side] - mc;
    const double s = v->shadowWindow[i - shift][side] - ms;
    sc += c * c;
    ss += s * s;
    sx += c * s;
  }
  if (sc <= 1e-12 || ss <= 1e-12) return false;
  *out = sx / std::sqrt(sc * ss);
  return true;
}

Judgement measure(const ShadowVerifier *v) {
  Judgement j{};
  double cl = 0, cr = 0, sl = 0, sr = 0;
  for (uint32_t i = 0; i < kShadowWindowPoints; i++) {
    cl += v->canonWindow[i][0];
    cr += v->canonWindow[i][1];
    sl += v->shadowWindow[i][0];
    sr += v->shadowWindow[i][1];
  }
  cl /= kShadowWindowPoints;
  cr /= kShadowWindowPoints;
  sl /= kShadowWindowPoints;
  sr /= kShadowWindowPoints;
  const double mc = (cl + cr) / 2;
  j.ratio = mc > 0 ? ((sl + sr) / 2) / mc : 0;
  double var = 0;
  for (uint32_t i = 0; i < kShadowWindowPoints; i++) {
    const double dl = v->canonWindow[i][0] - cl;
    const double dr = v->canonWindow[i][1] - cr;
    var += dl * dl + dr * dr;
  }
  var /= kShadowWindowPoints;
  if (var <= 1e-10) {
    j.flat = true;
    j.hasCorr = true;
    j.corr = 1;
    return j;
  }
  for (int k = 0; k <= kMaxLag; k++) {
    double sum = 0;
    int sides = 0;
    for (int side = 0; side < 2; side++) {
      double c;
      if (pearson(v, side, (uint32_t)(2 * k), &c)) {
        sum += c;
        sides++;
      }
    }
    if (!sides) continue;
    const double score = sum / sides;
    if (!j.hasCorr || score > j.corr) j.corr = score;
    j.hasCorr = true;
  }
  return j;
}

// Records a calibration ratio; settles the gain once three agree.
void record_ratio(ShadowVerifier *v, double r) {
  v->ratioHistory[v->ratioCount % 3] = (float)r;
  v->ratioCount++;
  if (v->ratioCount < 3) return;
  const double mean = (v->ratioHistory[0] + v->ratioHistory[1] + v->ratioHistory[2]) / 3.0;
  for (float h : v->ratioHistory)
    if (std::fabs(h - mean) > 0.1 * mean) return;
  double g = v->gain / mean;
  v->gain = (float)(g < 0.25 ? 0.25 : g > 4 ? 4 : g);
  v->calibrated = true;
  v->failStreak = 0;
}

// 0 no verdict, 1 pass, 2 fail.
int decide(ShadowVerifier *v, const Judgement &j) {
  const double r = j.ratio;
  const bool inWide = r >= 0.55 && r <= 1.6;
  if (!v->calibrated && ((j.hasCorr && j.corr >= 0.7) || j.flat)) {
    if (r >= 0.85 && r <= 1.15) return 1;
    if ((r >= 0.2 && r < 0.85) || (r > 1.15 && r <= 5)) {
      if (v->ratioCount < 6) {
        record_ratio(v, r);
        return 0;
      }
      return inWide ? 1 : 2;
    }
    return 2;
  }
  if (!inWide) return 2;
  return j.hasCorr && j.corr >= 0.5 ? 1 : 2;
}

}  // namespace

void shadow_verifier_init(ShadowVerifier *v) {
  memset(v, 0, sizeof *v);
  v->gain = 1.0f;
  v->requiredPasses = 1;
}

DspShadow *dsp_shadow_create() {
  const char *v = env_switch_text(kEnvAudioShadow);
  if (!v || strcmp(v, "0") == 0) return nullptr;
  DspShadow *s = new (std::nothrow) DspShadow;
  if (!s) return nullptr;
  shadow_verifier_init(&s->verifier);
  s->armed = 1;
  fputs("[audio] SNES S-DSP shadow mixer ARMED (verified-enhancement; reverts to hardware mix on divergence)\n",
        stderr);
  return s;
}

void dsp_shadow_free(DspShadow *shadow) { delete shadow; }

int shadow_verifier_judge(ShadowVerifier *v, float canonL, float canonR, float shadowL, float shadowR) {
  const float in[4] = {canonL, canonR, shadowL, shadowR};
  for (int i = 0; i < 4; i++) v->level[i] += (std::fabs(in[i]) - v->level[i]) * kLevelWeight;
  if (++v->decimation < kShadowDecimation) return 0;
  v->decimation = 0;
  v->canonWindow[v->windowFill][0] = v->level[0];
  v->canonWindow[v->windowFill][1] = v->level[1];
  v->shadowWindow[v->windowFill][0] = v->level[2];
  v->shadowWindow[v->windowFill][1] = v->level[3];
  if (++v->windowFill < kShadowWindowPoints) return 0;
  v->windowFill = 0;

  double cl = 0, cr = 0;
  for (uint32_t i = 0; i < kShadowWindowPoints; i++) {
    cl += v->canonWindow[i][0];
    cr += v->canonWindow[i][1];
  }
  if ((cl + cr) / 2 / kShadowWindowPoints < kSilentLevel) return 0;

  const Judgement j = measure(v);
  const int result = decide(v, j);
  if (result == 1) {
    if (!v->active) {
      if (++v->passCount >= v->requiredPasses) {
        v->active = true;
        v->failStreak = 0;
      }
    } else if (v->failStreak > 0) {
      v->failStreak--;
    }
  } else if (result == 2) {
    if (!v->active) {
      v->passCount = 0;
    } else if (++v->failStreak >= kDegradeStreak) {
      const double c = j.flat ? 1.0 : j.hasCorr ? j.corr : 0.0;
      snprintf(v->message, sizeof v->message,
               "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)", c,
               j.ratio);
      v->requiredPasses = v->requiredPasses * 2 > kMaxRequiredPasses ? kMaxRequiredPasses : v->requiredPasses * 2;
      v->active = false;
      v->passCount = 0;
      v->failStreak = 0;
    }
  }
  return result;
}

void dsp_shadow_process(DspShadow *shadow, const Dsp *dsp, int canonL, int canonR, int *outL, int *outR) {
  *outL = canonL;
  *outR = canonR;
  if (!shadow || !shadow->armed) return;
  float left = 0, right = 0;
  for (int n = 0; n < 8; n++) {
    const DspVoice &vc = dsp->voices[n];
    float v;
    if (vc.useNoise) {
      v = dsp->noise;
    } else {
      const int p = vc.pitchCounter >> 12;
      const float t = ((vc.pitchCounter >> 4) & 255) / 256.0f;
      const float b1 = vc.decodeBuf[p + 1], b2 = vc.decodeBuf[p + 2], b3 = vc.decodeBuf[p + 3];
      v = 0.25f * (2 * b2 + (b3 - b1) * t + (2 * b1 - 5 * b2 + 3 * b3) * t * t +
                   (-b1 + 3 * b2 - 2 * b3) * t * t * t);
    }
    const float e = (vc.envelope / 2048.0f) * v;
    left += (vc.volL / 64.0f) * e;
    right += (vc.volR / 64.0f) * e;
  }
  ShadowVerifier &ver = shadow->verifier;
  left *= (dsp->mainVolL / 128.0f) * ver.gain;
  right *= (dsp->mainVolR / 128.0f) * ver.gain;
  shadow_verifier_judge(&ver, canonL / 32768.0f, canonR / 32768.0f, left / 32768.0f, right / 32768.0f);
  if (ver.message[0]) {
    fprintf(stderr, "[audio] SNES S-DSP shadow DEGRADED: %s\n", ver.message);
    ver.message[0] = 0;
  }
  if (shadow->armed && ver.active) {
    const auto clamp = [](float x) {
      if (!(x > -32768.0f)) return -32768;
      if (x > 32767.0f) return 32767;
      return (int)x;
    };
    *outL = clamp(left);
    *outR = clamp(right);
  }
}

void dsp_shadow_verify_brr() {}
void dsp_shadow_verify_echo() {}

// Audio output: resamples the S-DSP ring to the host's rate, with steering, priming, fades and mixes.
#include "services/audio_output.h"

#include <cmath>
#include <cstring>

#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/audio_trace.h"
#include "snes/dsp.h"
#include "snes/msu1.h"
#include "snes/snes.h"

uint8_t g_audio_fast_forward = 0;
int g_audio_recovery_frames = 0;
int g_audio_recovery_remaining = 0;
int16_t g_audio_recovery_anchor_l = 0, g_audio_recovery_anchor_r = 0;
int16_t g_audio_last_output_l = 0, g_audio_last_output_r = 0;

namespace {

constexpr double kOccupancyWeight = 0.05;
constexpr double kSteeringGain = 0.05;
constexpr double kRatioMin = 0.995;
constexpr double kRatioMax = 1.005;
constexpr int kFastForwardKeep = kAudioTargetOccupancy;
constexpr int kFastForwardTries = 30;

double s_render_output_rate = kAudioSourceRate;
uint8_t s_render_priming = 1;
double s_render_occ_ema = -1.0;
int s_render_starved = 0;
int s_render_fade_pos = 0;
int s_render_fade_out = 0;
int16_t s_render_hold_l = 0, s_render_hold_r = 0;
double s_render_phase = 0.0;

Dsp *render_dsp() { return g_snes && g_snes->apu ? g_snes->apu->dsp : nullptr; }

// The rest of a fade-out from the held frame, then silence, into frames
// [from, n) of a stereo block.
void fill_fade_out(int16_t *out, int from, int n) {
  int f = s_render_fade_out;
  for (int i = from; i < n; i++) {
    int16_t l = 0, r = 0;
    if (f > 0) {
      f--;
      l = (int16_t)(s_render_hold_l * f / kAudioFadeFrames);
      r = (int16_t)(s_render_hold_r * f / kAudioFadeFrames);
    }
    out[i * 2] = l;
    out[i * 2 + 1] = r;
  }
  s_render_fade_out = f;
  if (f == 0) {
    s_render_hold_l = 0;
    s_render_hold_r = 0;
  }
}

void restart_locked() {
  s_render_priming = 1;
  s_render_occ_ema = -1.0;
  s_render_starved = 1;
  s_render_fade_pos = 0;
  s_render_fade_out = kAudioFadeFrames;
  s_render_phase = 0.0;
}

// Steps 2 to 8: the resampled console output into a stereo block of n >= 1
// frames.
void render_ring(Dsp *dsp, int16_t *out, int n) {
  int avail = dsp ? dsp_available(dsp) : 0;
  if (avail < 0)
    avail = 0;

  if (s_render_priming && (avail < kAudioTargetOccupancy || s_render_fade_out > 0)) {
    fill_fade_out(out, 0, n);
    audio_trace_on_output_priming((uint32_t)avail);
    return;
  }
  if (s_render_priming) {
    s_render_priming = 0;
    s_render_starved = 1;
    s_render_fade_pos = 0;
    s_render_occ_ema = avail;
  } else if (s_render_occ_ema < 0) {
    s_render_occ_ema = avail;
  } else {
    s_render_occ_ema += kOccupancyWeight * (avail - s_render_occ_ema);
  }

  double ratio = 1.0 + kSteeringGain * (s_render_occ_ema - kAudioTargetOccupancy) / kAudioTargetOccupancy;
  if (ratio < kRatioMin)
    ratio = kRatioMin;
  if (ratio > kRatioMax)
    ratio = kRatioMax;
  const double step = kAudioSourceRate / s_render_output_rate * ratio;
  const double phase = s_render_phase;

  int k;
  double need = std::floor((n - 1) * step + phase) + 2;
  if (avail >= need) {
    k = n;
  } else if (avail <= 1 || (avail - 2) - phase <= 0) {
    k = 0;
  } else {
    double fit = std::floor(((avail - 2) - phase) / step) + 1;
    k = fit < n ? (int)fit : n;
  }

  for (int i = 0; i < k; i++) {
    double p = i * step + phase;
    int j = (int)p;
    double f = p - j;
    int16_t l0, r0, l1, r1;
    dsp_peek(dsp, j, &l0, &r0);
    dsp_peek(dsp, j + 1, &l1, &r1);
    int l = (int)(l0 + (l1 - l0) * f);
    int r = (int)(r0 + (r1 - r0) * f);
    if (s_render_starved) {
      int g = s_render_fade_pos < kAudioFadeFrames ? s_render_fade_pos : kAudioFadeFrames;
      l = l * g / kAudioFadeFrames;
      r = r * g / kAudioFadeFrames;
      if (++s_render_fade_pos > kAudioFadeFrames - 1)
        s_render_starved = 0;
    }
    out[i * 2] = (int16_t)l;
    out[i * 2 + 1] = (int16_t)r;
  }
  if (k > 0) {
    s_render_hold_l = out[(k - 1) * 2];
    s_render_hold_r = out[(k - 1) * 2 + 1];
  }
  double end = k * step + phase;
  int consumed = (int)std::floor(end);
  if (consumed > 0)
    dsp_advance(dsp, consumed);
  s_render_phase = end - consumed;

  if (k < n) {
    s_render_priming = 1;
    s_render_starved = 1;
    s_render_fade_pos = 0;
    s_render_phase = 0.0;
    s_render_fade_out = kAudioFadeFrames;
    audio_trace_on_output_underflow((uint32_t)avail, (uint32_t)(n - k));
    fill_fade_out(out, k, n);
  }
}

}  // namespace

void RtlRenderAudio(int16_t *out, int frames, int channels) {
  if (!out)
    return;
  if (channels != 2) {
    // The output stage renders stereo only; any other layout gets silence.
    if (frames > 0 && channels > 0)
      memset(out, 0, (size_t)((uint64_t)frames * (uint64_t)channels * sizeof(int16_t)));
    return;
  }
  RtlApuLock();
  if (frames > 0)
    render_ring(render_dsp(), out, frames);

  msu1_mix(out, frames);
  snes_mod_audio_mix(out, frames, (int)std::lround(s_render_output_rate), channels);

  int rem = g_audio_recovery_remaining;
  for (int i = 0; i < frames && rem > 0; i++) {
    rem--;
    out[i * 2] = (int16_t)((out[i * 2] * (kAudioCrossfadeFrames - rem) + g_audio_recovery_anchor_l * rem) /
                           kAudioCrossfadeFrames);
    out[i * 2 + 1] =
        (int16_t)((out[i * 2 + 1] * (kAudioCrossfadeFrames - rem) + g_audio_recovery_anchor_r * rem) /
                  kAudioCrossfadeFrames);
  }
  g_audio_recovery_remaining = rem;

  if (frames >= 1) {
    g_audio_last_output_l = out[(frames - 1) * 2];
    g_audio_last_output_r = out[(frames - 1) * 2 + 1];
  }
  RtlApuUnlock();
}

void RtlSetAudioOutputRate(int hz) {
  if (hz < 8000 || hz > 192000)
    return;
  s_render_output_rate = (double)hz;
  msu1_set_output_rate(s_render_output_rate);
}

double RtlAudioOutputRate(void) { return s_render_output_rate; }

void RtlAudioSetFastForward(int on) {
  if (on) {
    RtlApuLock();
    if (!g_audio_fast_forward) {
      g_audio_recovery_frames = 0;
      g_audio_recovery_remaining = 0;
    }
    g_audio_fast_forward = 1;
    RtlApuUnlock();
    return;
  }
  if (!g_audio_fast_forward && g_audio_recovery_frames <= 0)
    return;
  RtlApuLock();
  auto arm_crossfade = [] {
    g_audio_recovery_frames = kFastForwardTries;
    g_audio_recovery_remaining = kAudioCrossfadeFrames;
    g_audio_recovery_anchor_l = g_audio_last_output_l;
    g_audio_recovery_anchor_r = g_audio_last_output_r;
  };
  if (g_audio_fast_forward)
    arm_crossfade();
  Dsp *dsp = render_dsp();
  int dropped = dsp ? dsp_trimSamples(dsp, kFastForwardKeep) : 0;
  if (dropped > 0) {
    audio_trace_on_fast_forward_discard((uint32_t)dropped, (uint32_t)dsp_available(dsp));
    arm_crossfade();
  } else if (g_audio_recovery_frames > 0) {
    g_audio_recovery_frames--;
  }
  g_audio_fast_forward = 0;
  RtlApuUnlock();
}

uint32_t RtlAudioProducerCursor(void) {
  RtlApuLock();
  Dsp *dsp = render_dsp();
  uint32_t w = dsp ? dsp_output_ring_write(dsp) : 0;
  RtlApuUnlock();
  return w;
}

void RtlAudioRewindProducer(uint32_t counter) {
  RtlApuLock();
  if (Dsp *dsp = render_dsp()) {
    uint32_t write = dsp_output_ring_write(dsp);
    uint32_t read = write - (uint32_t)dsp_available(dsp);
    // Behind the consumer: the ring is simply empty, never negatively full.
    if ((int32_t)(counter - read) < 0)
      counter = read;
    dsp_output_ring_set_write(dsp, counter);
  }
  RtlApuUnlock();
}

void RtlNetplayAudioReset(void) {}

void rtl_audio_output_restart(void) {
  RtlApuLock();
  restart_locked();
  RtlApuUnlock();
}

void rtl_audio_output_reset(void) {
  RtlApuLock();
  restart_locked();
  g_audio_fast_forward = 0;
  g_audio_recovery_frames = 0;
  g_audio_recovery_remaining = 0;
  g_audio_recovery_anchor_l = g_audio_recovery_anchor_r = 0;
  g_audio_last_output_l = g_audio_last_output_r = 0;
  RtlApuUnlock();
}

void rtl_audio_output_get_state(RtlAudioOutputState *out) {
  if (!out)
    return;
  RtlApuLock();
  out->output_rate = s_render_output_rate;
  out->priming = s_render_priming;
  out->occ_ema = s_render_occ_ema;
  out->starved = s_render_starved;
  out->fade_pos = s_render_fade_pos;
  out->fade_out = s_render_fade_out;
  out->hold_l = s_render_hold_l;
  out->hold_r = s_render_hold_r;
  out->phase = s_render_phase;
  RtlApuUnlock();
}

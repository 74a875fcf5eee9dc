// Mod-audio clips and voices. See mod_audio.h.
#include "services/mod_audio.h"

#include <cstdlib>
#include <cstring>

#include "runtime/apu_pacing.h"
#include "snes/apu_lock.h"

namespace {

struct ModClip {
  int16_t *data;
  uint32_t frames;
  uint32_t rate;
  uint32_t channels;
};

struct ModVoice {
  uint32_t clip;
  uint64_t position;  // 32.32 frames
  int32_t gain;
  int32_t pitch;
  int32_t loop;
  uint32_t loopStart;
  uint32_t loopEnd;
  uint32_t generation;
};

constexpr int kMaxGain = 200;
constexpr int kMinPitch = 256;
constexpr int kMaxPitch = 4096;
constexpr int kUnitPitch = 1024;

ModClip s_clips[kModAudioMaxClips];
uint64_t s_clip_bytes;
ModVoice s_voices[kModAudioVoices];
uint32_t s_voice_generation;
int s_replace_cursor;
uint32_t s_reset_generation;

struct Locked {
  Locked() { RtlApuLock(); }
  ~Locked() { RtlApuUnlock(); }
};

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

const ModClip *live_clip(uint32_t id) {
  if (id < 1 || id > kModAudioMaxClips) return nullptr;
  const ModClip *c = &s_clips[id - 1];
  return c->data ? c : nullptr;
}

ModVoice *voice_of(uint32_t handle) {
  if (handle >> 31) return nullptr;
  uint32_t index = handle & 15;
  if (index < 1 || index > kModAudioVoices) return nullptr;
  ModVoice *v = &s_voices[index - 1];
  if (!v->clip || (v->generation & 0x7FFFFFF) != (handle >> 4)) return nullptr;
  return v;
}

int choose_voice() {
  for (int i = 0; i < kModAudioVoices; i++)
    if (!s_voices[i].clip) return i;
  int chosen = s_replace_cursor;
  for (int k = 0; k < kModAudioVoices; k++) {
    int i = (s_replace_cursor + k) % kModAudioVoices;
    if (!s_voices[i].loop) {
      chosen = i;
      break;
    }
  }
  s_replace_cursor = (chosen + 1) % kModAudioVoices;
  return chosen;
}

uint32_t start_voice(uint32_t clip, int gain, bool loop, uint32_t start, uint32_t end) {
  int i = choose_voice();
  ModVoice &v = s_voices[i];
  v = ModVoice{};
  v.generation = ++s_voice_generation;
  v.clip = clip;
  v.gain = clamp_int(gain, 0, kMaxGain);
  v.pitch = kUnitPitch;
  v.loop = loop ? 1 : 0;
  v.loopStart = start;
  v.loopEnd = end;
  return (uint32_t)(i + 1) | ((v.generation << 4) & 0x7FFFFFF0u);
}

int clip_value(const ModClip &c, uint32_t i, uint32_t frac, uint32_t ch) {
  int a = c.data[(uint64_t)i * c.channels + ch];
  if (i + 1 >= c.frames) return a;
  int b = c.data[(uint64_t)(i + 1) * c.channels + ch];
  return a + (int)(((int64_t)(b - a) * (int64_t)frac) / ((int64_t)1 << 32));
}

}  // namespace

uint32_t snes_mod_audio_register_pcm_s16(const int16_t *samples, uint32_t frames, uint32_t rate,
                                         uint32_t channels) {
  Locked lock;
  if (!samples || frames == 0 || rate < 8000 || rate > 192000 || (channels != 1 && channels != 2))
    return 0;
  const uint64_t bytes = (uint64_t)frames * channels * 2;
  if (bytes > kModAudioMaxBytes || s_clip_bytes + bytes > kModAudioMaxBytes) return 0;
  int slot = -1;
  for (int i = 0; i < kModAudioMaxClips && slot < 0; i++)
    if (!s_clips[i].data) slot = i;
  if (slot < 0) return 0;
  int16_t *copy = (int16_t *)malloc(bytes);
  if (!copy) return 0;
  memcpy(copy, samples, bytes);
  s_clips[slot] = ModClip{copy, frames, rate, channels};
  s_clip_bytes += bytes;
  return (uint32_t)slot + 1;
}

void snes_mod_audio_unregister(uint32_t clip) {
  Locked lock;
  if (!live_clip(clip)) return;
  for (ModVoice &v : s_voices)
    if (v.clip == clip) v = ModVoice{};
  ModClip &c = s_clips[clip - 1];
  s_clip_bytes -= (uint64_t)c.frames * c.channels * 2;
  free(c.data);
  c = ModClip{};
}

uint32_t snes_mod_audio_play_voice(uint32_t clip, int gain) {
  Locked lock;
  if (!live_clip(clip)) return 0;
  return start_voice(clip, gain, false, 0, 0);
}

int snes_mod_audio_play(uint32_t clip, int gain) { return snes_mod_audio_play_voice(clip, gain) ? 1 : 0; }

uint32_t snes_mod_audio_play_loop(uint32_t clip, int gain, uint32_t loop_start, uint32_t loop_end) {
  Locked lock;
  const ModClip *c = live_clip(clip);
  if (!c) return 0;
  uint32_t end = c->frames;
  if (loop_end != 0 && loop_end < c->frames) end = loop_end;
  uint32_t start = loop_start;
  if (start >= end) {
    start = 0;
    if (end < 2) return 0;
  }
  if (end - start == 1) return 0;
  return start_voice(clip, gain, true, start, end);
}

int snes_mod_audio_set_voice_gain(uint32_t handle, int gain) {
  Locked lock;
  ModVoice *v = voice_of(handle);
  if (!v) return 0;
  v->gain = clamp_int(gain, 0, kMaxGain);
  return 1;
}

int snes_mod_audio_set_voice_pitch(uint32_t handle, int pitch) {
  Locked lock;
  ModVoice *v = voice_of(handle);
  if (!v) return 0;
  v->pitch = clamp_int(pitch, kMinPitch, kMaxPitch);
  return 1;
}

void snes_mod_audio_stop_voice(uint32_t handle) {
  Locked lock;
  if (ModVoice *v = voice_of(handle)) *v = ModVoice{};
}

int snes_mod_audio_voice_active(uint32_t handle) {
  Locked lock;
  return voice_of(handle) ? 1 : 0;
}

void snes_mod_audio_stop_all() {
  Locked lock;
  for (ModVoice &v : s_voices) v = ModVoice{};
  s_reset_generation++;
  s_replace_cursor = 0;
}

// Each reset's pacing part stops every voice; in place before main runs, so
// every program with mod audio linked in stops them from the first reset on.
__attribute__((constructor)) static void mod_audio_install_reset_hook() {
  rtl_apu_pacing_set_reset_hook(snes_mod_audio_stop_all);
}

uint32_t snes_mod_audio_reset_generation() { return s_reset_generation; }

uint64_t snes_mod_audio_clip_bytes() {
  Locked lock;
  return s_clip_bytes;
}

void snes_mod_audio_mix(int16_t *block, int frames, int rate, int channels) {
  if (!block || frames <= 0 || rate < 8000 || rate > 192000 || (channels != 1 && channels != 2)) return;
  Locked lock;
  bool any = false;
  for (const ModVoice &v : s_voices) any |= v.clip != 0;
  if (!any) return;
  for (int n = 0; n < frames; n++) {
    int16_t *out = block + (int64_t)n * channels;
    int64_t sum[2] = {out[0], channels == 2 ? out[1] : 0};
    for (ModVoice &v : s_voices) {
      if (!v.clip) continue;
      const ModClip *c = live_clip(v.clip);
      uint32_t i = (uint32_t)(v.position >> 32);
      if (!c || i >= c->frames) {
        v = ModVoice{};
        continue;
      }
      const uint32_t f = (uint32_t)v.position;
      int value[2];
      if (c->channels == 2 && channels == 1) {
        int l = clip_value(*c, i, f, 0), r = clip_value(*c, i, f, 1);
        value[0] = (l + r) / 2;
      } else {
        value[0] = clip_value(*c, i, f, 0);
        if (channels == 2) value[1] = c->channels == 2 ? clip_value(*c, i, f, 1) : value[0];
      }
      for (int ch = 0; ch < channels; ch++) sum[ch] += (int64_t)value[ch] * v.gain / 100;

      const uint64_t pitch = v.pitch <= 0 ? (uint64_t)kUnitPitch : (uint64_t)v.pitch;
      const uint64_t step = (((uint64_t)c->rate << 32) / (uint64_t)rate) * pitch / kUnitPitch;
      uint64_t next = v.position + step;
      if (next < v.position) {
        v = ModVoice{};
        continue;
      }
      const uint32_t ni = (uint32_t)(next >> 32);
      if (v.loop) {
        if (ni >= v.loopEnd) {
          uint64_t back = next - ((uint64_t)(v.loopEnd - v.loopStart) << 32);
          uint32_t bi = (uint32_t)(back >> 32);
          next = (bi >= v.loopStart && bi < v.loopEnd) ? back : (uint64_t)v.loopStart << 32;
        }
        v.position = next;
      } else if (ni >= c->frames) {
        v = ModVoice{};
      } else {
        v.position = next;
      }
    }
    for (int ch = 0; ch < channels; ch++)
      out[ch] = (int16_t)(sum[ch] < -32768 ? -32768 : sum[ch] > 32767 ? 32767 : sum[ch]);
  }
}

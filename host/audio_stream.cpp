// The audio stream: the SDL playback device whose callback pulls rendered audio blocks.
#include "host/audio_stream.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "host/sdl_compat.h"
#include "services/audio_output.h"
#include "services/host_report.h"
#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/audio_trace.h"
#include "snes/dsp.h"
#include "snes/snes.h"

static AudioStreamState s_audio;

const AudioStreamState &audio_stream_state() { return s_audio; }

void AudioStreamSetVolume(int percent) { s_audio.g_sdl_audio_mixer_volume = (percent * 128 + 50) / 100; }

static int s_stream_rate;
static std::atomic<int> s_first_callback{0};

int AudioFramesPerBlock(int rate) {
  if (rate <= 0)
    return 0;
  return (int)(((int64_t)rate * 534 + 16020) / 32040);
}

static int RingFrames() {
  if (!g_snes || !g_snes->apu || !g_snes->apu->dsp)
    return 0;
  return dsp_available(g_snes->apu->dsp);
}

// Refills the block: one emulated frame of audio once the ring has filled
// past the priming level, silence (and an underflow note) before that.
static void NextBlock() {
  size_t samples = (size_t)s_audio.g_frames_per_block * s_audio.g_audio_channels;
  int queued = RingFrames();
  if (s_audio.g_audio_primed || queued > kAudioPrimeFrames) {
    s_audio.g_audio_primed = 1;
    RtlRenderAudio(s_audio.g_audiobuffer, s_audio.g_frames_per_block, s_audio.g_audio_channels);
    if (RingFrames() <= kAudioUnprimeFrames)
      s_audio.g_audio_primed = 0;
  } else {
    std::memset(s_audio.g_audiobuffer, 0, samples * sizeof(int16_t));
    s_audio.g_audio_underflow_blocks++;
    audio_trace_on_output_underflow((uint32_t)queued, (uint32_t)s_audio.g_frames_per_block);
  }
  s_audio.g_audiobuffer_cur = s_audio.g_audiobuffer;
  s_audio.g_audiobuffer_end = s_audio.g_audiobuffer + samples;
}

void AudioStreamCallback(void *, SDL_AudioStream *stream, int additional, int) {
  int want = additional;
  if (want <= 0)
    return;
  if (s_audio.g_audio_stream_buffer_size < (size_t)want) {
    uint8_t *grown = (uint8_t *)realloc(s_audio.g_audio_stream_buffer, (size_t)want);
    if (!grown)
      return;
    s_audio.g_audio_stream_buffer = grown;
    s_audio.g_audio_stream_buffer_size = (size_t)want;
  }
  int expected = 0;
  if (s_first_callback.compare_exchange_strong(expected, 1))
    host_report_breadcrumb("first audio callback (len=%d)", want);

  uint8_t *out = s_audio.g_audio_stream_buffer;
  RtlApuMutexLock();
  g_audio_callback_count++;
  int done = 0;
  if (!s_audio.g_audiobuffer || s_audio.g_frames_per_block <= 0) {
    std::memset(out, 0, (size_t)want);
    done = want;
  }
  while (done < want) {
    if (s_audio.g_audiobuffer_cur >= s_audio.g_audiobuffer_end)
      NextBlock();
    int avail = (int)((s_audio.g_audiobuffer_end - s_audio.g_audiobuffer_cur) * (int)sizeof(int16_t));
    int n = want - done;
    if (n > avail)
      n = avail;
    n &= ~1;  // whole samples
    if (n == 0) {
      // An odd request's last byte.
      std::memset(out + done, 0, (size_t)(want - done));
      break;
    }
    if (s_audio.g_sdl_audio_mixer_volume >= SDL_MIX_MAXVOLUME) {
      std::memcpy(out + done, s_audio.g_audiobuffer_cur, (size_t)n);
    } else {
      std::memset(out + done, 0, (size_t)n);
      SDL_MixAudio(out + done, (const Uint8 *)s_audio.g_audiobuffer_cur, AUDIO_S16LSB, (Uint32)n,
                   (float)s_audio.g_sdl_audio_mixer_volume / (float)SDL_MIX_MAXVOLUME);
    }
    s_audio.g_audiobuffer_cur += n / 2;
    done += n;
  }
  RtlApuMutexUnlock();
  if (stream)
    SDL_PutAudioStreamData(stream, out, want);
}

bool AudioStreamSetupBlocks(int rate, int channels) {
  if (rate <= 0 || channels <= 0)
    return false;
  int frames = AudioFramesPerBlock(rate);
  int16_t *block = (int16_t *)calloc((size_t)frames * (size_t)channels, sizeof(int16_t));
  if (!block)
    return false;
  RtlApuLock();
  free(s_audio.g_audiobuffer);
  s_audio.g_audio_channels = 2;
  s_audio.g_frames_per_block = frames;
  s_audio.g_audiobuffer = block;
  s_audio.g_audiobuffer_cur = block;
  s_audio.g_audiobuffer_end = block;  // nothing unread yet
  s_audio.g_audio_primed = 0;
  RtlApuUnlock();
  RtlSetAudioOutputRate(rate);
  return true;
}

int AudioStreamOpen(int freq, int samples, const char **error) {
  SDL_AudioSpec fmt;
  std::memset(&fmt, 0, sizeof fmt);
  fmt.freq = freq;
  fmt.format = AUDIO_S16LSB;
  fmt.channels = 2;
  fmt.samples = (Uint16)(samples > 0 && samples <= 32768 ? samples : 2048);
  s_audio.g_audio_stream =
      SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &fmt, AudioStreamCallback, nullptr);
  if (!s_audio.g_audio_stream) {
    if (error)
      *error = SDL_GetError();
    return -1;
  }
  s_audio.g_audio_device = SDL_GetAudioStreamDevice(s_audio.g_audio_stream);
  SDL_AudioSpec have;
  if (!SDL_GetAudioStreamFormat(s_audio.g_audio_stream, &have, nullptr))
    have = fmt;
  s_stream_rate = have.freq;
  if (!AudioStreamSetupBlocks(have.freq, have.channels)) {
    SDL_DestroyAudioStream(s_audio.g_audio_stream);
    s_audio.g_audio_stream = nullptr;
    s_audio.g_audio_device = 0;
    if (error)
      *error = "out of memory";
    return -1;
  }
  return 0;
}

int AudioStreamRate() { return s_audio.g_audio_stream ? s_stream_rate : 0; }

void AudioStreamFlush() {
  RtlApuLock();
  s_audio.g_audio_primed = 0;
  s_audio.g_audiobuffer_end = s_audio.g_audiobuffer_cur;
  RtlApuUnlock();
  // Only now, with the APU lock released: SDL takes the device lock.
  if (s_audio.g_audio_stream)
    SDL_ClearAudioStream(s_audio.g_audio_stream);
}

void AudioStreamPause() {
  if (s_audio.g_audio_stream)
    SDL_PauseAudioStreamDevice(s_audio.g_audio_stream);
}

void AudioStreamResume() {
  if (s_audio.g_audio_stream)
    SDL_ResumeAudioStreamDevice(s_audio.g_audio_stream);
}

void AudioStreamClose() {
  if (s_audio.g_audio_stream) {
    ApuProducerStats st = RtlApuProducerStats();
    host_report_breadcrumb(
        "audio stream closed: callbacks=%llu silent_blocks=%llu producer_waits=%llu "
        "producer_stalls=%llu peak_queued=%d peak_after_wait=%d",
        (unsigned long long)g_audio_callback_count, (unsigned long long)s_audio.g_audio_underflow_blocks,
        (unsigned long long)st.waits, (unsigned long long)st.stalls, st.peak_queued, st.peak_after_wait);
    SDL_PauseAudioStreamDevice(s_audio.g_audio_stream);
    SDL_DestroyAudioStream(s_audio.g_audio_stream);
  }
  s_audio.g_audio_stream = nullptr;
  s_audio.g_audio_device = 0;
  s_stream_rate = 0;
  RtlApuLock();
  free(s_audio.g_audiobuffer);
  s_audio.g_audiobuffer = s_audio.g_audiobuffer_cur = s_audio.g_audiobuffer_end = nullptr;
  s_audio.g_frames_per_block = 0;
  RtlApuUnlock();
  free(s_audio.g_audio_stream_buffer);
  s_audio.g_audio_stream_buffer = nullptr;
  s_audio.g_audio_stream_buffer_size = 0;
}

void AudioStreamTestSetBlock(const int16_t *samples, int count, int unread) {
  if (count > 0)
    std::memcpy(s_audio.g_audiobuffer, samples, (size_t)count * sizeof(int16_t));
  s_audio.g_audiobuffer_cur = s_audio.g_audiobuffer;
  s_audio.g_audiobuffer_end = s_audio.g_audiobuffer + unread;
}

void AudioStreamTestSetPrimed(uint8_t primed) { s_audio.g_audio_primed = primed; }

void AudioStreamTestSetMixerVolume(int volume) { s_audio.g_sdl_audio_mixer_volume = volume; }

void AudioStreamTestClearUnderflows() { s_audio.g_audio_underflow_blocks = 0; }
